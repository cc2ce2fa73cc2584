// Preparing a scene's pictures before its first frame: the files decoded side by side on worker
// threads, uploaded on the calling thread, and a picture that fails logged while the rest go on;
// a set started ahead, while the screen before fades out, uploaded between its frames, and on a
// single CPU decoded beside them by one thread, never between them; and it is up whatever frame its
// scene starts on.
#include "engine/base/engine_failure.h"
#include "engine/core/engine_scene_internal.h"
#include "engine/render/engine_texture_internal.h"
#include "support/render_test_util.h"
#include "support/round_deadline.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

using namespace rendertest;
using zftest::TempDir;

namespace {

namespace fs = std::filesystem;

// A game folder of its own with four good pictures, A to D (PNG and TGA).
class PreparedPictures : public ::testing::Test {
protected:
    PreparedPictures()
    {
        fs::create_directory(_dir / "Textures");
        const std::pair<const char*, const char*> copies[] = {
            {"Atlas.png", "A.png"}, {"Square.png", "B.png"}, {"Keyed.png", "C.png"}, {"Keyed.tga", "D.tga"}};
        for (const auto& [from, to] : copies)
            fs::copy_file(kFixtureDir + "/Textures/" + from, _dir / ("Textures/" + std::string(to)));
        _chdir = std::make_unique<ScopedChdir>(_dir.path());
    }
    ~PreparedPictures() override
    {
        SetPictureDecodeWatcher(nullptr);
        SetUsableCpusForPictures(0);
    }

    // The textures of the names, collected as a level collects its pictures.
    std::vector<CTexturePtr> Collect(CTextureCacher::PictureSet& set, std::initializer_list<const char*> names)
    {
        const CPictureCollector collect(set);
        std::vector<CTexturePtr> textures;
        for (const char* name : names) textures.push_back(CTextureCacher::Instance().GetTexture(name));
        return textures;
    }

    TempDir _dir;
    std::unique_ptr<ScopedChdir> _chdir;
    DeviceRecordingEngine _engine;
};

// The nice value of the calling thread (Linux gives each thread its own).
int ThreadNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

unsigned UsableCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? unsigned(CPU_COUNT(&cpus)) : 1u;
}

// Each picture is decoded once, never on the thread that prepares the set, and (where the program
// may use two CPUs) two of them at the same time: a decode waits for another one to start beside it.
TEST_F(PreparedPictures, ThePicturesOfASetAreDecodedSideBySideOffTheCallingThread)
{
    const unsigned wanted = std::min(2u, UsableCpus());
    std::mutex mutex;
    std::condition_variable started;
    std::vector<std::pair<std::string, std::thread::id>> decodes;
    unsigned in_flight = 0, most = 0;
    bool waited_in_vain = false;
    SetPictureDecodeWatcher([&](const std::string& file) {
        std::unique_lock lock(mutex);
        decodes.emplace_back(file, std::this_thread::get_id());
        most = std::max(most, ++in_flight);
        started.notify_all();
        if (!waited_in_vain && !started.wait_for(lock, std::chrono::seconds(3), [&] { return most >= wanted; }))
            waited_in_vain = true;
        --in_flight;
    });
    CTextureCacher::PictureSet set;
    const auto textures = Collect(set, {"Textures\\A.png", "Textures\\B.png", "Textures\\C.png", "Textures\\D.tga",
                                        "Textures\\A.png"});

    EXPECT_EQ(CTextureCacher::Prepare(set), 4u);
    for (const CTexturePtr& t : textures) {
        EXPECT_TRUE(t->HasDeviceTexture()) << t->GetName();
        EXPECT_FALSE(t->HoldsPixels()) << t->GetName() << ": pixels from a file go once uploaded";
    }
    SetPictureDecodeWatcher(nullptr);
    EXPECT_EQ(decodes.size(), 4u) << "a picture asked for twice is decoded once";
    EXPECT_GE(most, wanted) << "no two pictures were decoded at the same time";
    EXPECT_TRUE(std::none_of(decodes.begin(), decodes.end(),
                             [](const auto& d) { return d.second == std::this_thread::get_id(); }))
        << "a picture was decoded on the calling thread";
}

// A set started ahead returns at once; between the frames that follow, its pictures are uploaded as
// they are decoded, and no release of the scenes' pictures takes them back before the next scene
// prepares its set; that Prepare waits for the rest and decodes no picture again.
TEST_F(PreparedPictures, ASetStartedAheadIsUploadedBetweenFramesAndKeptForItsScene)
{
    // Where the fade keeps a CPU and the others decode.
    SetUsableCpusForPictures(4);
    std::mutex mutex;
    std::condition_variable go;
    bool slow_may_end = false;
    std::vector<std::pair<std::string, std::thread::id>> decodes;
    SetPictureDecodeWatcher([&](const std::string& file) {
        std::unique_lock lock(mutex);
        decodes.emplace_back(file, std::this_thread::get_id());
        // D decodes slowly: it ends when the test lets it.
        if (file.find("D.TGA") != std::string::npos) go.wait_for(lock, std::chrono::seconds(10), [&] { return slow_may_end; });
    });
    CTextureCacher& cacher = CTextureCacher::Instance();
    cacher.EnterScene("Before", 1);
    CTextureCacher::PictureSet set;
    const auto textures = Collect(set, {"Textures\\A.png", "Textures\\B.png", "Textures\\C.png", "Textures\\D.tga"});

    CTextureCacher::PrepareAhead(set);
    for (const CTexturePtr& t : textures) EXPECT_FALSE(t->HasDeviceTexture()) << t->GetName() << ": uploaded before a frame";
    // Frames of the screen before, until A to C are up (D still decodes).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(textures[0]->HasDeviceTexture() && textures[1]->HasDeviceTexture() && textures[2]->HasDeviceTexture()) &&
           std::chrono::steady_clock::now() < until) {
        RunSceneFrameTask();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(textures[i]->HasDeviceTexture()) << textures[i]->GetName();
    EXPECT_FALSE(textures[3]->HasDeviceTexture()) << "uploaded before it was decoded";

    // The next scene is entered (its last visit drew none of them), with every size in the sweep.
    EXPECT_EQ(cacher.EnterScene("Next", 100, false, 0), 0u);
    EXPECT_EQ(cacher.ReleaseIdle(200, 10, 0), 0u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(textures[i]->HasDeviceTexture()) << textures[i]->GetName() << " released";

    {
        const std::lock_guard lock(mutex);
        slow_may_end = true;
    }
    go.notify_all();
    EXPECT_EQ(CTextureCacher::Prepare(set), 4u);
    for (const CTexturePtr& t : textures) EXPECT_TRUE(t->HasDeviceTexture()) << t->GetName();
    SetPictureDecodeWatcher(nullptr);
    EXPECT_EQ(decodes.size(), 4u) << "a picture was decoded twice";
    EXPECT_TRUE(std::none_of(decodes.begin(), decodes.end(),
                             [](const auto& d) { return d.second == std::this_thread::get_id(); }))
        << "a picture was decoded on the calling thread";
    // Taken by its scene: the frames upload nothing more, and the usual sweeps apply again.
    RunSceneFrameTask();
    EXPECT_GT(cacher.EnterScene("Other", 300, false, 0), 0u);
}

// A picture of the set that the screen before shows already stays on the renderer through the
// scene change's sweep, so that the scene's Prepare does not decode it again.
TEST_F(PreparedPictures, APictureOfASetStartedAheadThatIsUpAlreadyIsKeptForItsScene)
{
    CTextureCacher& cacher = CTextureCacher::Instance();
    cacher.EnterScene("Before", 1);
    CTextureCacher::PictureSet set;
    const auto textures = Collect(set, {"Textures\\A.png", "Textures\\B.png"});
    ASSERT_NE(GetD3DTexture(*textures[0]), nullptr);
    std::vector<std::string> decodes;
    SetPictureDecodeWatcher([&](const std::string& file) { decodes.push_back(file); });

    CTextureCacher::PrepareAhead(set);
    EXPECT_EQ(cacher.EnterScene("Next", 100, false, 0), 0u);
    EXPECT_TRUE(textures[0]->HasDeviceTexture()) << "released by the sweep";
    EXPECT_EQ(CTextureCacher::Prepare(set), 2u);
    SetPictureDecodeWatcher(nullptr);
    EXPECT_EQ(decodes, std::vector<std::string>{"TEXTURES\\B.PNG"});
}

// Rounds as the game's scene changes go, each under a deadline: a set of one to six pictures started
// ahead on one CPU or two, none to six frames of the fade that leave it no time or some (each reads a
// file at least; often all but one), every decode taking a moment of its own, then the scene starts
// and prepares the set. Every round ends, with the whole set up. Long run: ZF_JOBS_ROUNDS=1000, pinned with taskset.
TEST_F(PreparedPictures, ASetStartedAheadIsUpWhateverFrameItsSceneStartsOn)
{
    const char* const names[] = {"Textures\\A.png", "Textures\\B.png", "Textures\\C.png",
                                 "Textures\\D.tga", "Textures\\E.png", "Textures\\F.tga"};
    fs::copy_file(kFixtureDir + "/Textures/Atlas.png", _dir / "Textures/E.png");
    fs::copy_file(kFixtureDir + "/Textures/Keyed.tga", _dir / "Textures/F.tga");
    const int rounds = zftest::RoundsToRun(40);
    zftest::RoundDeadline deadline(std::chrono::seconds(10));
    std::mt19937 random(62);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Each decode's moment, drawn on the test's thread for the round: none, a little, or a frame's.
    std::mutex mutex;
    std::vector<int> decode_us;
    size_t decodes = 0;
    SetPictureDecodeWatcher([&](const std::string&) {
        int us;
        {
            const std::lock_guard lock(mutex);
            us = decode_us[decodes++ % decode_us.size()];
        }
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    });
    CTextureCacher& cacher = CTextureCacher::Instance();
    for (int round = 0; round < rounds; ++round) {
        deadline.Begin("pictures round " + std::to_string(round));
        cacher.Clear();
        const unsigned cpus = unsigned(pick(1, 2));
        SetUsableCpusForPictures(cpus);
        {
            const std::lock_guard lock(mutex);
            decode_us.clear();
            for (int i = 0; i < 6; ++i) decode_us.push_back(pick(0, 2) == 0 ? 0 : pick(0, 1) ? pick(1, 300) : pick(1000, 16000));
        }
        const int size = pick(1, 6);
        CTextureCacher::PictureSet set;
        std::vector<CTexturePtr> textures;
        {
            const CPictureCollector collect(set);
            for (int i = 0; i < size; ++i) textures.push_back(cacher.GetTexture(names[i]));
        }
        CTextureCacher::PrepareAhead(set);
        // Often the frames leave no time and one file unread for the scene's start.
        const bool one_left = pick(0, 2) == 0;
        for (int frame = one_left ? size - 1 : pick(0, 6); frame > 0; --frame) {
            RunSceneFrameTask(uint32_t(one_left || pick(0, 1) ? 0 : pick(1, 16)));
            std::this_thread::sleep_for(std::chrono::microseconds(pick(0, 3000)));
        }
        EXPECT_EQ(CTextureCacher::Prepare(set), size_t(size)) << "round " << round << ", " << cpus << " CPUs";
        for (const CTexturePtr& t : textures) EXPECT_TRUE(t->HasDeviceTexture()) << "round " << round << ": " << t->GetName();
        deadline.End();
        if (HasFailure()) break;
    }
}

// The threads follow the CPUs the program may use: all of them for a set prepared now, one left
// to the fade's frames for a set decoded ahead (but one on a single CPU), eight at most.
TEST(PictureDecodeThreads, FollowTheUsableCpus)
{
    struct Case {
        unsigned cpus, now, ahead;
    };
    const Case cases[] = {{1, 1, 1}, {2, 2, 1}, {4, 4, 3}, {8, 8, 7}, {9, 8, 8}, {64, 8, 8}};
    for (const Case& c : cases) {
        SetUsableCpusForPictures(c.cpus);
        EXPECT_EQ(PictureDecodeThreads(false), c.now) << c.cpus << " CPUs";
        EXPECT_EQ(PictureDecodeThreads(true), c.ahead) << c.cpus << " CPUs";
    }
    SetUsableCpusForPictures(0);
    EXPECT_EQ(PictureDecodeThreads(false), std::min(8u, UsableCpus())) << "the process's own CPUs";
}

// On a single CPU a set started ahead is decoded by one thread of its own, never on the frames'
// thread: a big picture takes longer than a frame, and no frame waits for one, however little time
// it leaves. Every picture is decoded once and uploaded between frames, and the next Prepare finds
// them all done.
TEST_F(PreparedPictures, OnOneCpuASetStartedAheadIsDecodedBesideTheFramesByOneThread)
{
    SetUsableCpusForPictures(1);
    std::mutex watched;
    std::vector<std::pair<std::string, std::thread::id>> decodes;
    std::set<int> nice;
    SetPictureDecodeWatcher([&](const std::string& file) {
        const std::lock_guard lock(watched);
        decodes.emplace_back(file, std::this_thread::get_id());
        nice.insert(ThreadNice());
    });
    CTextureCacher::PictureSet set;
    const auto textures = Collect(set, {"Textures\\A.png", "Textures\\B.png", "Textures\\C.png", "Textures\\D.tga"});
    auto uploaded = [&] {
        return std::count_if(textures.begin(), textures.end(), [](const CTexturePtr& t) { return t->HasDeviceTexture(); });
    };

    CTextureCacher::PrepareAhead(set);
    // Frames that leave no time, until every picture is up (a few seconds at most).
    for (int frame = 0; frame < 3000 && uploaded() < 4; ++frame) {
        RunSceneFrameTask(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(uploaded(), 4);

    EXPECT_EQ(CTextureCacher::Prepare(set), 4u);
    SetPictureDecodeWatcher(nullptr);
    ASSERT_EQ(decodes.size(), 4u) << "a picture was decoded twice";
    std::set<std::string> files;
    std::set<std::thread::id> threads;
    for (const auto& [file, thread] : decodes) {
        files.insert(file);
        threads.insert(thread);
        EXPECT_NE(thread, std::this_thread::get_id()) << file << " was decoded between frames";
    }
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(threads.size(), 1u) << "one thread beside the frames";
    ASSERT_EQ(nice.size(), 1u);
    EXPECT_GT(*nice.begin(), ThreadNice()) << "the thread yields to the frames";
}

// On a single CPU a set still decoding when its scene starts (the fade is over, and the caller only
// waits) gets a thread at the caller's own priority beside the one that yielded to the frames.
TEST_F(PreparedPictures, OnOneCpuTheRestOfASetStartedAheadIsDecodedAtFullPriorityWhenItsSceneStarts)
{
    SetUsableCpusForPictures(1);
    std::mutex watched;
    std::condition_variable second_started;
    std::vector<int> nice;   // of the decodes, in the order they started
    SetPictureDecodeWatcher([&](const std::string&) {
        std::unique_lock lock(watched);
        nice.push_back(ThreadNice());
        second_started.notify_all();
        // The first decode holds on (a few seconds at most) until another thread decodes beside it.
        if (nice.size() == 1) second_started.wait_for(lock, std::chrono::seconds(5), [&] { return nice.size() > 1; });
    });
    CTextureCacher::PictureSet set;
    const auto textures = Collect(set, {"Textures\\A.png", "Textures\\B.png", "Textures\\C.png", "Textures\\D.tga"});
    CTextureCacher::PrepareAhead(set);
    RunSceneFrameTask(1000);   // the files are read: the worker beside the frames starts its first
    {
        std::unique_lock lock(watched);
        second_started.wait_for(lock, std::chrono::seconds(5), [&] { return !nice.empty(); });
    }
    EXPECT_EQ(CTextureCacher::Prepare(set), 4u);
    SetPictureDecodeWatcher(nullptr);
    ASSERT_EQ(nice.size(), 4u);
    EXPECT_GT(nice[0], ThreadNice()) << "the first decode yielded to the frames";
    for (size_t i = 1; i < nice.size(); ++i) EXPECT_EQ(nice[i], ThreadNice()) << "the rest is decoded at the caller's priority";
}

// A set started ahead and never taken (the program ends in the fade) is dropped: the workers stop
// after the picture each decodes, and nothing of it is uploaded.
TEST_F(PreparedPictures, ASetStartedAheadAndNeverTakenIsDropped)
{
    CTextureCacher::PictureSet set;
    const auto textures = Collect(set, {"Textures\\A.png", "Textures\\B.png", "Textures\\C.png", "Textures\\D.tga"});
    CTextureCacher::PrepareAhead(set);
    CTextureCacher::Instance().Clear();
    RunSceneFrameTask();
    for (const CTexturePtr& t : textures) EXPECT_FALSE(t->HasDeviceTexture()) << t->GetName();
}

// A picture of the set that cannot be decoded when it is prepared is logged once and drawn as
// nothing (no frame tries it again); the others of the set are prepared all the same. So is one
// whose decoding throws or runs out of memory on its thread; standard error names the picture
// only where its file is to blame.
TEST_F(PreparedPictures, APictureThatFailsIsLoggedOnceAndTheRestArePrepared)
{
    const std::string cannot_decode = "Error: failed to create texture TEXTURES\\BAD.PNG (error code: 0x80004005)";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::vector<std::string> logged;
        bool reported = true;   // on standard error
    };
    // The decoding of the bad picture throws what the watcher throws.
    auto decoding_throws = [](std::function<void()> thrower) {
        return [thrower](const fs::path&) {
            SetPictureDecodeWatcher([thrower](const std::string& file) {
                if (file.find("BAD") != std::string::npos) thrower();
            });
        };
    };
    const Case cases[] = {
        {"file gone", [](const fs::path& file) { fs::remove(file); },
         {"Error: failed to open texture file 'TEXTURES\\BAD.PNG'!"}},
        {"file damaged after its header",
         [](const fs::path& file) {
             // The signature and the size record of a good picture, then nothing it can decode.
             std::ifstream good(kFixtureDir + "/Textures/Atlas.png", std::ios::binary);
             std::string bytes(33, '\0');
             good.read(bytes.data(), 33);
             bytes += std::string(64, '\xAB');
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
         },
         {cannot_decode}},
        {"its decoding throws", decoding_throws([] { throw std::runtime_error("the decoder broke"); }),
         {"Error: a job failed (the decoder broke).", cannot_decode}},
        {"its decoding runs out of memory", decoding_throws([] { throw std::bad_alloc(); }),
         {cannot_decode, "Error: out of memory"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTextureCacher::Instance().Clear();
        ResetFailureReports();
        const fs::path bad = _dir / "Textures/Bad.png";
        fs::copy_file(kFixtureDir + "/Textures/Atlas.png", bad, fs::copy_options::overwrite_existing);
        CTextureCacher::PictureSet set;
        const auto textures = Collect(set, {"Textures\\A.png", "Textures\\Bad.png", "Textures\\B.png",
                                            "Textures\\C.png", "Textures\\D.tga"});
        ASSERT_TRUE(textures[1]->IsLoaded()) << "its header was read";
        c.spoil(bad);

        LogWatch log;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(CTextureCacher::Prepare(set), 4u);
        std::string said = ::testing::internal::GetCapturedStderr();
        std::transform(said.begin(), said.end(), said.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        SetPictureDecodeWatcher(nullptr);
        for (size_t i = 0; i < textures.size(); ++i)
            EXPECT_EQ(textures[i]->HasDeviceTexture(), i != 1) << textures[i]->GetName();
        for (const std::string& line : c.logged) EXPECT_EQ(log.Count(line), 1u) << line << "\n" << log.Text();
        EXPECT_EQ(said.find("textures/bad.png") != std::string::npos, c.reported) << said;
        EXPECT_EQ(GetD3DTexture(*textures[1]), nullptr);
        for (const std::string& line : c.logged) EXPECT_EQ(log.Count(line), 1u) << "tried again when drawn";
        EXPECT_TRUE(textures[1]->IsLoaded()) << "the layout keeps its size";
    }
}

} // namespace
