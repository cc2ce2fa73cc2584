#include "shell/main_entry.h"

#include "shell/main_appgame.h"
#include "shell/main_cmdline.h"
#include "settings/main_settings.h"
#include "settings/main_userfiles.h"

#include "engine/core/engine_core.h"
#include "engine/core/engine_notice.h"
#include "engine/text/engine_cursor.h"
#include "engine/base/engine_helpers.h"
#include "engine/base/engine_failure.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_memory.h"
#include "engine/particles/engine_pyro2.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_sehtrans.h"
#include "engine/base/engine_stderr.h"
#include "engine/base/engine_userfolder.h"
#include "engine/sound/engine_sound.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>


namespace {

const char* const kParticleFile = "Textures\\Pyro\\PyroDemo2.pyro";
// The desktop's class of the game's windows, as the launcher's StartupWMClass names it.
const char* const kWindowClass = "Zerafine";
const char* const kStatsPath = "/stats/zerafine.html";
// How long a note of the program's own waits for the player before it goes by itself.
constexpr uint32_t kNoticeShownMs = 120000;

// The game folder: ZERAFINE_DATA, or the one fixed at build time.
std::string GameFolderOf(const std::string& data_dir)
{
    const char* env = std::getenv("ZERAFINE_DATA");
    return (env && *env) ? std::string(env) : data_dir;
}

void ChangeToGameFolder(const std::string& data_dir)
{
    const std::string folder = GameFolderOf(data_dir);
    if (folder.empty() || ::chdir(folder.c_str()) != 0) {
        GetLog().Error("Error: cannot enter the game folder '%s'.", folder.c_str());
        THROW_ERROR("\"Game folder not found!\"");
    }
    GetLog().Message("Game folder: %s", folder.c_str());
}

} // namespace

std::string ChooseGameFolder(const std::string& program_folder, const std::string& from_program,
                             const std::string& built_in)
{
    namespace fs = std::filesystem;
    if (!program_folder.empty() && !from_program.empty()) {
        const fs::path beside = (fs::path(program_folder) / from_program).lexically_normal();
        std::error_code ec;
        if (fs::is_directory(beside / "Settings", ec)) return beside.string();
    }
    return built_in;
}

std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

namespace {

// The text of the exception in flight; call inside a catch block.
std::string ExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// The newest error the log got since it had `errors_before` of them that says more than the
// exception's own row ("Error: <reason>"); "" when there is none.
std::string ErrorBehind(const std::string& reason, int errors_before)
{
    const CLog& log = GetLog();
    const std::vector<std::string>& recent = log.GetRecentErrors();
    const size_t fresh = std::min(recent.size(), static_cast<size_t>(std::max(0, log.GetErrorCount() - errors_before)));
    for (size_t i = 0; i < fresh; ++i) {
        const std::string& error = recent[recent.size() - 1 - i];
        if (error != "Error: " + reason) return error;
    }
    return std::string();
}

} // namespace

int RunStages(const std::vector<std::function<void()>>& stages, const std::function<void(int)>& on_failure,
              StageFailure* failure)
{
    for (size_t i = 0; i < stages.size(); ++i) {
        const int stage = static_cast<int>(i) + 1;
        SetCrashStage(stage);
        const int errors_before = GetLog().GetErrorCount();
        try {
            stages[i]();
        } catch (...) {
            if (failure) {
                failure->stage = stage;
                failure->reason = ExceptionText();
                failure->detail = ErrorBehind(failure->reason, errors_before);
            }
            HandleCrash("WinMain", stage);
            if (on_failure) on_failure(stage);
            return stage;
        }
    }
    SetCrashStage(0);
    return 0;
}

std::string StageFailureText(const StageFailure& failure, const std::string& log_path)
{
    static const char* const kStageNames[] = {"game folder and settings", "engine start", "loading the game",
                                              "running the game", "leaving the game", "releasing the scenes",
                                              "shut-down"};
    const int count = static_cast<int>(std::size(kStageNames));
    std::string text = "Zerafine stopped: stage " + std::to_string(failure.stage);
    if (failure.stage >= 1 && failure.stage <= count) text += std::string(" (") + kStageNames[failure.stage - 1] + ")";
    if (!failure.cause.empty()) {
        text += " failed: " + failure.cause + ".";
    } else {
        text += " failed: " + failure.reason;
        if (!failure.detail.empty()) text += " - " + failure.detail;
    }
    text += log_path.empty() ? std::string(" No log was written.") : " The log is " + log_path;
    return text;
}

std::string AlreadyRunningText(const std::string& folder)
{
    return "Zerafine is already running for this user (its folder is " + folder +
           "): this second start ends, so that neither saves over the other's players.";
}

std::string RunFailureText(int exit_code, const std::string& detail, const std::string& log_path)
{
    std::string text = "Zerafine stopped: the game ";
    switch (exit_code) {
    case ecAppFailed: text += "failed"; break;
    case ecAppCrashed: text += "crashed"; break;
    default: text += "ended in an unexpected way"; break;
    }
    text += " (exit code " + std::to_string(exit_code) + ")";
    text += detail.empty() ? std::string(".") : " - " + detail;
    text += log_path.empty() ? std::string(" No log was written.") : " The log is " + log_path;
    return text;
}

std::string DisplayLostText(int exit_code, bool saved, const std::string& log_path)
{
    std::string text = "Zerafine stopped: the display went away (exit code " + std::to_string(exit_code) + ")";
    text += saved ? " - the player's game was saved." : " - no player's game to save.";
    text += log_path.empty() ? std::string(" No log was written.") : " The log is " + log_path;
    return text;
}

int DisplayLostExitCode(int stage)
{
    return stage > 0 && stage != 4 ? stage : ecAppFailed;
}

namespace {

// Prints the line to standard error and shows it in a message box when a display is there.
void ReportFailureLine(const std::string& text)
{
    SayOnStandardError(text);
    ShowErrorMessage("Zerafine", text.c_str());
}

std::string LogPathForReport() { return CLog::IsOff() ? std::string() : GetLog().GetPath(); }

// The display went away: nothing of it may be touched again (no message box). What can be saved is
// saved and the failure said on standard error; the process then ends with the code returned.
int OnDisplayLost()
{
    const int exit_code = DisplayLostExitCode(GetCrashStage());
    ReleaseFailureReports();
    const bool saved = SaveWhatCanBeSaved();
    GetLog().ErrorBold("Exit game: the display went away.");
    SayOnStandardError(DisplayLostText(exit_code, saved, LogPathForReport()));
    return exit_code;
}

} // namespace

void ReportStageFailure(const StageFailure& failure)
{
    ReportFailureLine(StageFailureText(failure, LogPathForReport()));
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    return line;
}

bool ApplyTestCommandLine(bool keys, const std::string& command_line)
{
    if (!keys || command_line.empty()) return false;
    CVariableRegistry& vars = GetGlobalVars();
    vars.SetBool("test_mode", true);
    int numbers[2] = {vars.GetInt("init_episode"), vars.GetInt("init_level")};
    // The leading numbers, each read like "%d" (a later number, like a third one, has no
    // destination); the first text that is no number ends the scan. A number beyond the int range
    // is taken as the nearest int, which names no episode or level.
    const char* p = command_line.c_str();
    for (int& number : numbers) {
        char* end = nullptr;
        const long long value = std::strtoll(p, &end, 10);
        if (end == p) break;
        number = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
        p = end;
    }
    vars.SetInt("init_episode", numbers[0]);
    vars.SetInt("init_level", numbers[1]);
    vars.SetInt("init_bonus_level", 0);
    return true;
}

int ExitCodeOf(int exit_state)
{
    switch (exit_state) {
    case esNormal:
    case esUserBreak: return ecSuccess;
    case esFailed: return ecAppFailed;
    case esCrashed: return ecAppCrashed;
    default: return ecAppStrange;
    }
}

std::string StatisticsPageUrl(const std::string& host)
{
    if (host.empty()) return std::string();
    const bool has_scheme = host.find("://") != std::string::npos;
    return (has_scheme ? host : "https://" + host) + kStatsPath;
}

bool OpenStatisticsPage(const std::string& host, const UrlOpener& open_url)
{
    if (host.empty()) {
        GetLog().Message("No statistics page host configured: no page opened.");
        return false;
    }
    const std::string url = StatisticsPageUrl(host);
    const bool opened = open_url ? open_url(url) : OpenURL(url.c_str());
    if (!opened) GetLog().Error("Fail 'open' launch %s", url.c_str());
    return opened;
}

int ZerafineMain(int argc, char** argv, const EntryOptions& options)
{
    // Help, the version and a word the game does not take are answered before anything starts.
    if (const int answered = AnswerCommandLine(argc, argv); answered >= 0) return answered;
    // A standard error nobody reads any more (a launcher's log reader that ended) loses the lines
    // said there, never the game.
    IgnoreClosedPipes();
    // One game at a time on a user folder, taken before the log moves the last one aside.
    CUserFolderHold folder_hold;
    if (!folder_hold.Take(GetUserDataFolder())) {
        // Said where the player looks too: a start from the desktop's menu has no terminal. The
        // game's own note needs no more of the desktop than the display; SDL's box is the fallback.
        const std::string folder = GetUserDataFolder();
        const std::string text = AlreadyRunningText(folder);
        SayOnStandardError(text);
        SetWindowClassEnvironment(kWindowClass);
        // The note goes with the game it names: once that game let the folder go, it closes.
        const auto still_running = [&folder] { return !CUserFolderHold().Take(folder); };
        if (!ShowNoticeWindow("Zerafine", text, GameFolderOf(options.data_dir), kNoticeShownMs, still_running))
            ShowErrorMessage("Zerafine", text.c_str());
        return ecAlreadyRunning;
    }
    // What the libraries write to standard error goes to the log from here on: standard error
    // carries the game's own lines.
    const CLibraryOutputCatch library_output;
    KeepLargeBlocksApart();
    // A request to quit, from now on, ends the game in order as closing its window does.
    CatchQuitSignals();
    InstallSeTranslator();
    // A crash in stage 4 is a crash of the running game, as one in the scene loop is.
    SetCrashExitCode(4, ecAppCrashed);
    CLog& log = GetLog();
    // What the libraries write reaches the log while the game runs, and the rest at its end.
    const CLibraryRows library_rows;
    log.MessageBold("Running application...");
    // A start that fails says so in one line, naming the failure of a game file that made it fail:
    // the failures reported during the start wait until then.
    HoldFailureReports();

    std::unique_ptr<CAppGame> app;
    int exit_state = esNone;   // taken in stage 5, before the application object goes away
    std::string run_detail;    // the last error of the scene loop, for the report of a failed run
    const std::string command_line = JoinCommandLine(argc, argv);

    std::vector<std::function<void()>> stages = {
        // 1: game folder, variables, settings, test start, system report.
        [&] {
            ChangeToGameFolder(options.data_dir);
            RemoveStaleUserTemporaries();
            RegisterGameVariables();
            SettingsRecord& settings = g_Settings.EnsureLoaded();
            g_TestKeys = settings.keys;
            ApplyTestCommandLine(settings.keys, command_line);
            log.WriteSystemInfo();
        },
        // 2: engine, particles, application object.
        [&] {
            log.WriteRow(CLog::lvlMessage, "");
            log.MessageBold("Initialize engine...");
            // The environment is written first, before any of SDL's threads runs (the sound's
            // reads it): nothing writes it later.
            SetWindowClassEnvironment(kWindowClass);
            g_EngineCore = &ProgramEngineCore();
            SetDisplayLostHandler(&OnDisplayLost);
            // Without a window and renderer nothing later can work: stop here, not in a later crash,
            // and before the sound opens (a start without a display says only that).
            SetKnownRenderer(StoredRendererVerdict(), g_Settings.EnsureLoaded().renderer_probe);
            if (!g_EngineCore->Init(kWindowClass, "Zerafine", g_Settings.EnsureLoaded().windowed))
                THROW_ERROR("\"Failed to initialize engine!\"");
            StoreRendererVerdict();
            g_SoundKeeper = &ProgramSoundKeeper();
            g_EngineCore->SetCallback(cbAfterToggle, &OnDisplayModeChanged);
            AttachCursorToMouse();
            InitPyro(kParticleFile);
            log.MessageBold("Engine initialized.");
            app = std::make_unique<CAppGame>();
        },
        [&] {
            app->Enter();
            ReleaseFailureReports();
        },
        [&] {
            const int errors_before = log.GetErrorCount();
            app->Run();
            run_detail = ErrorBehind(std::string(), errors_before);
        },
        [&] {
            app->Exit();
            exit_state = app->GetExitState();
        },
        [&] {
            app->ReleaseScenes();
            app.reset();
        },
        [&] {
            ShutdownPyro();
            log.WriteRow(CLog::lvlMessage, "");
            log.MessageBold("Application finished.");
        },
    };

    StageFailure failure;
    const int failed = RunStages(
        stages,
        [&](int stage) {
            if (stage >= 3) app.reset();
        },
        &failure);
    if (failed) {
        failure.cause = TakeHeldGameFileFailure();
        ReleaseFailureReports();
        ReportStageFailure(failure);
        return failed;
    }

    const int exit_code = ExitCodeOf(exit_state);
    // A run that ended in a failure says so, as a failed stage does.
    if (exit_code != ecSuccess) ReportFailureLine(RunFailureText(exit_code, run_detail, LogPathForReport()));
    if (OpenStatisticsPage(options.stats_host, options.open_url))
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return exit_code;
}
