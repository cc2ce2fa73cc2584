/*
 * Exercises the engine's file layer: path normalising and the byte scrambler, case-blind lookup of
 * host paths, reads through a package that fall back to disk, whole-file writes that replace the
 * old file, and the package builder whose output the reader must accept. The FileSystemTest
 * fixture gives each test a fresh temporary folder and makes it the working folder, so relative
 * names resolve inside it; Package writes the given bytes there as Test.pak. Damaged packages are
 * made by patching a good one from BuildPackage at known offsets. Each must be refused with its
 * own log line while reads still reach the disk.
 */
#include "engine/base/engine_filesys.h"

#include "pakbuild/pakbuild.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

using zftest::LogWatch;
using zftest::ReadLog;
using zftest::Bytes;
using zftest::TempDir;
using zftest::WriteBytes;
using zftest::WriteText;

namespace {

// Copies the bytes unchanged into a string, so comparisons show text and zero bytes survive.
std::string Text(const ByteVector& v) { return std::string(v.begin(), v.end()); }

zf::pak::Entry E(const std::string& name, const std::string& data) { return {name, Bytes(data)}; }

// Writes v little-endian at offset at, low byte first: 300 becomes 0x2C then 0x01. The caller must
// make sure at + 1 lies inside out.
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

class FileSystemTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir, so the folder exists before the working folder moves into it. Members
    // are destroyed in reverse order, so the working folder is left again before the folder is
    // deleted.
    zftest::ScopedChdir cd{dir.path()};

    std::string Package(const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir / "Test.pak";
        WriteBytes(path, bytes);
        return path;
    }
};

} // namespace

TEST(FileSystemHelpers, NormalizePath)
{
    struct Case { const char* in; const char* out; };
    // Upper-cases ASCII letters and collapses any run of backslashes to one, so the four in the
    // third case become one. Forward slashes, doubled ones included, are left alone, and bytes
    // above 0x7F pass through unchanged.
    for (const Case& c : {Case{"settings\\mouse.xml", "SETTINGS\\MOUSE.XML"}, Case{"SETTINGS\\\\MOUSE.XML", "SETTINGS\\MOUSE.XML"},
                          Case{"a\\\\\\\\b\\c", "A\\B\\C"}, Case{"\\\\x", "\\X"}, Case{"a/b//c", "A/B//C"}, Case{"", ""},
                          Case{"\xe9t\xe9", "\xe9T\xe9"}}) {
        std::string s = c.in;
        NormalizePath(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(FileSystemHelpers, ScrambleTwiceRestores)
{
    std::vector<uint8_t> bytes(256);
    // Holds every byte value once, so a scrambler that skipped some values would show.
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    const auto original = bytes;
    ScrambleBytes(bytes.data(), 256);
    EXPECT_NE(bytes, original);
    // A zero byte at offset 0 scrambles to the key itself.
    EXPECT_EQ(bytes[0], kScrambleKey);
    // Scrambling is its own inverse, so a second pass restores every byte.
    ScrambleBytes(bytes.data(), 256);
    EXPECT_EQ(bytes, original);
    ScrambleBytes(bytes.data(), 0);
    EXPECT_EQ(bytes, original);
    // A null buffer with a nonzero length must return without touching memory; nothing is checked
    // beyond not crashing.
    ScrambleBytes(nullptr, 5);
}

TEST_F(FileSystemTest, HostPathMatchesComponentsWithoutCase)
{
    WriteText(dir / "Textures/Common/Square.tga", "sq");
    std::filesystem::create_directories(dir / "Settings");
    EXPECT_EQ(HostPath("Textures\\Common\\Square.tga"), "Textures/Common/Square.tga");
    EXPECT_EQ(HostPath("textures\\COMMON\\square.TGA"), "Textures/Common/Square.tga");
    // Absolute paths work too: the case-corrected result keeps the temporary folder's own prefix.
    EXPECT_EQ(HostPath(dir / "TEXTURES/common/SQUARE.tga"), dir / "Textures/Common/Square.tga");
    // a missing file keeps the rest of its path as written, under the folders that do exist
    EXPECT_EQ(HostPath("settings\\New.xml"), "Settings/New.xml");
    EXPECT_EQ(HostPath("nowhere\\a\\b"), "nowhere/a/b");
    // Dot and dot-dot components are kept as written rather than resolved, while the real names
    // around them are still case-corrected.
    EXPECT_EQ(HostPath(".\\textures\\..\\Textures\\common"), "./Textures/../Textures/Common");
    EXPECT_EQ(HostPath(""), "");
    EXPECT_TRUE(FileExists("TEXTURES\\COMMON\\SQUARE.TGA"));
    EXPECT_FALSE(FileExists("Textures\\Common"));  // a folder is not a file
    EXPECT_FALSE(FileExists("Textures\\Common\\Round.tga"));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FileSystemTest, PackageLookupsUseNormalisedNames)
{
    // BuildPackage stores the names exactly as given, so only the all-uppercase ones can match a
    // normalised lookup.
    const std::string pak = Package(zf::pak::BuildPackage({
        E("SETTINGS\\MOUSE.XML", "<Mouse/>"),
        E("Settings\\Keys.xml", "packed keys"),
        E("TEXTURES\\A.TGA", "packed a"),
        E("DUP", "first"),
        E("DUP", "second"),
    }));
    WriteText(dir / "Settings/Keys.xml", "disk keys");
    WriteText(dir / "Textures/a.tga", "disk a");
    CFileSystem fs(pak);
    ASSERT_TRUE(fs.IsPackageUsed());
    ByteVector data;
    // Each spelling, the doubled backslash included, normalises to SETTINGS\MOUSE.XML and so finds
    // the packed entry.
    for (const char* path : {"settings\\mouse.xml", "Settings\\Mouse.xml", "SETTINGS\\\\MOUSE.XML"}) {
        ASSERT_TRUE(fs.ReadFile(path, data)) << path;
        EXPECT_EQ(Text(data), "<Mouse/>") << path;
    }
    ASSERT_TRUE(fs.ReadFile("Settings\\Keys.xml", data));  // stored in another form: never found in the package
    EXPECT_EQ(Text(data), "disk keys");
    ASSERT_TRUE(fs.ReadFile("Textures\\A.tga", data));  // in both: the package wins
    EXPECT_EQ(Text(data), "packed a");
    // Two entries share the name DUP; the lookup returns the first one stored.
    ASSERT_TRUE(fs.ReadFile("dup", data));
    EXPECT_EQ(Text(data), "first");
    EXPECT_FALSE(fs.ReadFile("Settings\\Missing.xml", data));
    EXPECT_FALSE(fs.ReadFile("", data));
    // The cast picks the const char* overload, and a null name fails instead of crashing.
    EXPECT_FALSE(fs.ReadFile(static_cast<const char*>(nullptr), data));
}

TEST_F(FileSystemTest, DamagedPackagesAreRejectedAndReadsGoToDisk)
{
    WriteText(dir / "Settings/Mouse.xml", "disk mouse");
    const std::vector<zf::pak::Entry> entries = {E("A", "1"), E("B", "22"), E("C", "333"), E("SETTINGS\\MOUSE.XML", "packed")};
    const std::vector<uint8_t> good = zf::pak::BuildPackage(entries);
    // Each entry with a one-byte name takes 2 bytes of name length, the name, and 8 more bytes,
    // after a 6-byte header. Entry 1 therefore starts at 6 + 11 = 17 and entry 3 at 6 + 33 = 39.
    const size_t entry1 = 6 + (2 + 1 + 8);      // where entry 1 starts
    const size_t entry3 = 6 + 3 * (2 + 1 + 8);  // where entry 3 starts

    struct Case { const char* name; std::vector<uint8_t> bytes; std::string line; };
    std::vector<Case> cases;
    {
        auto b = good;
        // Overwrites the version field at offset 0.
        PutU16(b, 0, 2);
        cases.push_back({"version 2", b, "Error: invalid file package version 2. Current version is 1"});
    }
    {
        auto b = good;
        // Sets entry 3's name length to 300, more than the reader allows.
        PutU16(b, entry3, 300);
        cases.push_back({"long name", b, "Error: reading package: file name 3 is too long."});
    }
    {
        // entry 0 is an empty file; entry 1 ends inside its name
        std::vector<uint8_t> b = {1, 0, 2, 0, 0, 0, 1, 0, 'A' ^ kScrambleKey};
        for (int i = 0; i < 8; ++i) b.push_back(kScrambleKey);
        // Entry 1's name length is 40, little-endian, but only 30 name bytes follow.
        b.insert(b.end(), {40, 0});
        b.insert(b.end(), 30, 'N' ^ kScrambleKey);
        cases.push_back({"table ends early", b, "Error: reading package: file entry 1 is cut short."});
    }
    {
        auto b = good;
        // The four count bytes at offsets 2 to 5, all 0xFF, read as 4294967295 files, far more
        // than the file's size could hold.
        b[2] = b[3] = b[4] = b[5] = 0xFF;
        cases.push_back({"absurd count", b, "Error: reading package: 4294967295 files cannot fit in a package of"});
    }
    {
        auto b = good;
        // Only the low count byte changes, from 4 to 200, so the table would run past the end.
        b[2] = 200;
        cases.push_back({"count past the table", b, "Error: reading package: 200 files cannot fit"});
    }
    {
        auto b = good;
        b.resize(b.size() - 2);  // the last file's bytes are cut
        cases.push_back({"file past the end", b, "Error: reading package: file 3 lies outside the package."});
    }
    {
        auto b = good;
        b[entry1 + 2 + 1 + 4 + 3] ^= 0x40;  // entry 1's size, scrambled: a huge size
        cases.push_back({"absurd size", b, "Error: reading package: file 1 lies outside the package."});
    }
    cases.push_back({"one byte", {1}, "Error: reading package: the file is too short."});
    // Three bytes are shorter than the six-byte header, so they fail like the empty and one-byte
    // files.
    cases.push_back({"header only", {1, 0, 4}, "Error: reading package: the file is too short."});
    cases.push_back({"empty file", {}, "Error: reading package: the file is too short."});

    for (const Case& c : cases) {
        // Made anew in each pass, so only this case's log lines are checked.
        const LogWatch log;
        CFileSystem fs(Package(c.bytes));
        EXPECT_FALSE(fs.IsPackageUsed()) << c.name;
        EXPECT_TRUE(log.Has(c.line)) << c.name << ": " << c.line;
        ByteVector data;
        ASSERT_TRUE(fs.ReadFile("Settings\\Mouse.xml", data)) << c.name;
        EXPECT_EQ(Text(data), "disk mouse") << c.name;
        // A exists only in the package, so failing here shows that nothing from a refused package
        // is served.
        EXPECT_FALSE(fs.ReadFile("A", data)) << c.name;
    }
}

TEST_F(FileSystemTest, EmptyEntriesAndEmptyPackages)
{
    WriteText(dir / "Empty.txt", "from disk");
    CFileSystem fs(Package(zf::pak::BuildPackage({E("EMPTY.TXT", ""), E("GONE.TXT", "")})));
    ASSERT_TRUE(fs.IsPackageUsed());
    ByteVector data;
    ASSERT_TRUE(fs.ReadFile("Empty.txt", data));  // a size-0 entry counts as a failed packed read
    EXPECT_EQ(Text(data), "from disk");
    EXPECT_FALSE(fs.ReadFile("Gone.txt", data));

    // A package with no entries still counts as used, while every read goes to disk.
    CFileSystem none(Package(zf::pak::BuildPackage({})));
    EXPECT_TRUE(none.IsPackageUsed());
    ASSERT_TRUE(none.ReadFile("Empty.txt", data));
    EXPECT_EQ(Text(data), "from disk");

    // A missing package is not used, and disk reads still match names without regard to case.
    CFileSystem missing(dir / "NoSuch.pak");
    EXPECT_FALSE(missing.IsPackageUsed());
    ASSERT_TRUE(missing.ReadFile("empty.TXT", data));
    EXPECT_EQ(Text(data), "from disk");
}

TEST_F(FileSystemTest, DiskReads)
{
    WriteText(dir / "zero.bin", "");
    std::filesystem::create_directories(dir / "folder");
    const LogWatch log;
    ByteVector data = Bytes("old");
    ASSERT_TRUE(CFileSystem::ReadDiskFile("zero.bin", data));  // an empty file is an empty read
    EXPECT_TRUE(data.empty());
    data = Bytes("old");
    // A folder is not read as a file.
    EXPECT_FALSE(CFileSystem::ReadDiskFile("folder", data));
    EXPECT_FALSE(CFileSystem::ReadDiskFile("missing.bin", data));
    EXPECT_FALSE(CFileSystem::ReadDiskFile("", data));
    EXPECT_EQ(Text(data), "old");  // failures leave the vector alone
    EXPECT_EQ(log.Text(), "");  // and a missing file is not logged
}

TEST_F(FileSystemTest, WriteFileReplacesAtomically)
{
    const ByteVector first = Bytes("first version");
    ASSERT_TRUE(CFileSystem::WriteFile("Profiles.xml", first));
    ByteVector data;
    ASSERT_TRUE(CFileSystem::ReadDiskFile("Profiles.xml", data));
    EXPECT_EQ(data, first);
    ASSERT_TRUE(CFileSystem::WriteFile("profiles.XML", Bytes("second")));  // the existing file, by another case
    ASSERT_TRUE(CFileSystem::ReadDiskFile("Profiles.xml", data));
    EXPECT_EQ(Text(data), "second");
    ASSERT_TRUE(CFileSystem::WriteFile("Empty.xml", ByteVector()));
    EXPECT_TRUE(FileExists("Empty.xml"));

    std::filesystem::create_directories(dir / "Sub");
    // The folder part sub resolves to the existing Sub folder.
    ASSERT_TRUE(CFileSystem::WriteFile("sub\\Hiscores.xml", Bytes("h")));
    EXPECT_TRUE(std::filesystem::exists(dir / "Sub/Hiscores.xml"));

    EXPECT_FALSE(CFileSystem::WriteFile("", first));
    // Folders are not created: a write into a missing one fails.
    EXPECT_FALSE(CFileSystem::WriteFile("no/such/folder/x.xml", first));

    size_t files = 0;
    // Three regular files should remain: Profiles.xml, Empty.xml and Sub/Hiscores.xml.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u) << "no temporary files are left behind";
}

TEST_F(FileSystemTest, ShortWriteFailsAndKeepsTheOldFile)
{
    ASSERT_TRUE(CFileSystem::WriteFile("Profiles.xml", Bytes("precious")));
    const LogWatch log;
    // Limit the size of files this process may write, so that the write comes up short.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes an oversized write fail with an error instead of ending the process.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // (room is left for the log, which this process writes too)
    const size_t limit = ReadLog().size() + 64 * 1024;
    rlimit small = old;
    // Only the soft limit is lowered, so the saved limit can be put back.
    small.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The new content exceeds the limit by 10000 bytes.
    const bool ok = CFileSystem::WriteFile("Profiles.xml", ByteVector(limit + 10000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    // The limit and the signal handler were restored before these checks, so a failed assertion
    // returning early cannot leave them in place for later tests.
    EXPECT_FALSE(ok);
    ByteVector data;
    ASSERT_TRUE(CFileSystem::ReadDiskFile("Profiles.xml", data));
    EXPECT_EQ(Text(data), "precious");
    EXPECT_TRUE(log.Has("Error: failed to write file Profiles.xml!"));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    // Only Profiles.xml remains: the interrupted write leaves no temporary file behind.
    EXPECT_EQ(files, 1u);
}

TEST(FileSystemInstance, ReadsDataPakOfTheCurrentFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where the instance does not exist yet
    // The child writes Data.pak into a fresh working folder before the first Instance call, so the
    // instance opens that package. std::exit does not unwind the block, so TempDir's destructor
    // never runs; the folder is therefore left and removed by hand.
    EXPECT_EXIT(
        {
            TempDir dir;
            std::filesystem::current_path(dir.path());
            WriteBytes(dir / "Data.pak", zf::pak::BuildPackage({E("SETTINGS\\X.XML", "packed x")}));
            ByteVector data;
            const bool ok = CFileSystem::Instance().IsPackageUsed() && CFileSystem::Instance().ReadFile("Settings\\x.xml", data) &&
                            Text(data) == "packed x";
            std::filesystem::current_path("/");
            std::filesystem::remove_all(dir.path());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PackageBuilder, PacksAFolderAndReadsItsTable)
{
    TempDir dir;
    WriteText(dir / "game/Settings/Mouse.xml", "<Mouse/>");
    WriteText(dir / "game/Textures/Common/Square.tga", std::string(1000, 's'));
    WriteText(dir / "game/Data.pak", "an old package is not packed into the new one");
    std::vector<zf::pak::Entry> entries;
    // Data.pak in the folder is skipped, and names are stored relative to the folder, upper-cased
    // with backslashes.
    ASSERT_TRUE(zf::pak::CollectFolder(dir / "game", entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "SETTINGS\\MOUSE.XML");
    EXPECT_EQ(entries[1].name, "TEXTURES\\COMMON\\SQUARE.TGA");
    ASSERT_TRUE(zf::pak::WritePackage(dir / "out.pak", entries));

    std::vector<zf::pak::TableRow> rows;
    ASSERT_TRUE(zf::pak::ReadTable(dir / "out.pak", rows));
    ASSERT_EQ(rows.size(), 2u);
    // Row 1 is the texture, and its size matches the 1000 bytes written.
    EXPECT_EQ(rows[1].size, 1000u);

    CFileSystem fs(dir / "out.pak");
    ASSERT_TRUE(fs.IsPackageUsed());
    ByteVector data;
    ASSERT_TRUE(fs.ReadFile("textures\\common\\square.tga", data));
    EXPECT_EQ(Text(data), std::string(1000, 's'));

    // The builder refuses a 260-character name.
    EXPECT_FALSE(zf::pak::WritePackage(dir / "bad.pak", {E(std::string(260, 'N'), "x")}));
    // A missing folder fails.
    EXPECT_FALSE(zf::pak::CollectFolder(dir / "nothing", entries));
}
