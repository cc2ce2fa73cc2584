#include "engine/base/engine_stderr.h"

#include "engine/base/engine_xml.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>

// The sanitizers' runtime, when linked in, is told where its reports go (weak: absent otherwise).
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

std::atomic<int> g_RealStderr {STDERR_FILENO};

// The buffer, and how far it was taken, are read without the lock by the crash report.
std::mutex g_CaughtLock;
std::atomic<int> g_Caught {-1};          // the buffer descriptor 2 leads into while caught
std::atomic<off_t> g_CaughtRead {0};     // how much of it the log has taken
off_t g_LetGo = 0;                       // how much of it no longer holds memory
off_t g_PageBytes = 4096;

// The length of the valid UTF-8 sequence at text[i], 0 when none begins there.
size_t Utf8SequenceAt(const std::string& text, size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    uint32_t code = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        more = 1;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        more = 2;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        more = 3;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (i + more >= text.size()) return 0;
    for (size_t k = 1; k <= more; ++k) {
        const auto d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = (code << 6) | (d & 0x3F);
    }
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return more + 1;
}

void WriteAllTo(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

std::string StandardErrorText(const std::string& text)
{
    // Paths come from the system as UTF-8; the program's own words are Windows-1252.
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
            ++i;
            continue;
        }
        if (const size_t n = Utf8SequenceAt(text, i)) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        out += zf::Cp1252ToUtf8(std::string(1, text[i]));
        ++i;
    }
    return out;
}

void SayOnStandardError(const std::string& text)
{
    std::fflush(stderr);
    WriteAllTo(RealStandardError(), StandardErrorText(text) + "\n");
}

int RealStandardError() { return g_RealStderr.load(std::memory_order_relaxed); }

namespace {

void NothingOnClosedPipe(int /*sig*/) {}

// Lets go of the memory of what was taken: the taken bytes become a hole. The buffer is never cut
// shorter, so writers keep writing at its end whatever their file offset, and nothing written while
// it is taken is lost. (Pages are let go of whole: the hole begins at a page's beginning.)
void LetGoOfTaken(int buffer)
{
    const off_t from = g_LetGo - g_LetGo % g_PageBytes;
    const off_t upto = g_CaughtRead.load();
    if (upto <= from) return;
    if (::fallocate(buffer, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, upto - from) == 0) g_LetGo = upto;
}

} // namespace

void IgnoreClosedPipes()
{
    struct sigaction inherited {};
    if (::sigaction(SIGPIPE, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_DFL) return;
    // A handler rather than SIG_IGN: an ignored signal would stay ignored in the programs the game
    // starts.
    struct sigaction action {};
    action.sa_handler = NothingOnClosedPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

CLibraryOutputCatch::CLibraryOutputCatch()
{
    std::lock_guard<std::mutex> lock(g_CaughtLock);
    if (g_Caught >= 0) return;
    const int buffer = ::memfd_create("zerafine-library-output", MFD_CLOEXEC);
    if (buffer < 0) return;
    // Every write lands at the buffer's end, wherever a writer's file offset stands.
    const int flags = ::fcntl(buffer, F_GETFL);
    if (flags >= 0) ::fcntl(buffer, F_SETFL, flags | O_APPEND);
    const int real = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (real < 0) {
        ::close(buffer);
        return;
    }
    std::fflush(stderr);
    if (::dup2(buffer, STDERR_FILENO) < 0) {
        ::close(buffer);
        ::close(real);
        return;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    g_PageBytes = page > 0 ? page : 4096;
    g_CaughtRead = 0;
    g_LetGo = 0;
    g_Caught = buffer;
    g_RealStderr.store(real);
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(real)));
}

CLibraryOutputCatch::~CLibraryOutputCatch()
{
    std::lock_guard<std::mutex> lock(g_CaughtLock);
    if (g_Caught < 0) return;
    std::fflush(stderr);
    const int real = g_RealStderr.load();
    ::dup2(real, STDERR_FILENO);
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(STDERR_FILENO)));
    g_RealStderr.store(STDERR_FILENO);
    ::close(real);
    const int buffer = g_Caught.exchange(-1);
    ::close(buffer);
}

std::string TakeLibraryOutput(bool unfinished_line_too)
{
    std::lock_guard<std::mutex> lock(g_CaughtLock);
    const int buffer = g_Caught.load();
    if (buffer < 0) return std::string();
    std::fflush(stderr);
    std::string text;
    char chunk[4096];
    const off_t taken = g_CaughtRead.load();
    for (;;) {
        const ssize_t n = ::pread(buffer, chunk, sizeof chunk, taken + static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    if (!unfinished_line_too) text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    g_CaughtRead = taken + static_cast<off_t>(text.size());
    LetGoOfTaken(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

size_t ReadLibraryOutputAfterCrash(char* buffer, size_t size)
{
    const int caught = g_Caught.load();
    struct stat st {};
    if (caught < 0 || size == 0 || ::fstat(caught, &st) != 0) return 0;
    off_t from = g_CaughtRead.load();
    if (st.st_size <= from) return 0;
    const bool cut = st.st_size - from > static_cast<off_t>(size);
    if (cut) from = st.st_size - static_cast<off_t>(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(caught, buffer + got, size - got, from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (!cut) return got;
    // The part cut off began a line the buffer holds only the end of: the copy begins after it.
    size_t begin = 0;
    while (begin < got && buffer[begin] != '\n') ++begin;
    if (begin == got) return got;
    ++begin;
    for (size_t i = begin; i < got; ++i) buffer[i - begin] = buffer[i];
    return got - begin;
}

CRealStandardErrorForChildren::CRealStandardErrorForChildren()
{
    std::lock_guard<std::mutex> lock(g_CaughtLock);
    if (g_Caught < 0) return;
    std::fflush(stderr);
    _switched = ::dup2(g_RealStderr.load(), STDERR_FILENO) >= 0;
}

CRealStandardErrorForChildren::~CRealStandardErrorForChildren()
{
    std::lock_guard<std::mutex> lock(g_CaughtLock);
    if (!_switched || g_Caught < 0) return;
    std::fflush(stderr);
    ::dup2(g_Caught.load(), STDERR_FILENO);
}
