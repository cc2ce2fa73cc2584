#include "engine/base/engine_stderr.h"

#include "engine/base/engine_xml.h"

#include <fcntl.h>
#include <sys/mman.h>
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

std::mutex g_CaughtLock;
int g_Caught = -1;          // the buffer descriptor 2 leads into while caught
off_t g_CaughtRead = 0;     // how much of it the log has taken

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

CLibraryOutputCatch::CLibraryOutputCatch()
{
    std::lock_guard<std::mutex> lock(g_CaughtLock);
    if (g_Caught >= 0) return;
    const int buffer = ::memfd_create("zerafine-library-output", MFD_CLOEXEC);
    if (buffer < 0) return;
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
    g_Caught = buffer;
    g_CaughtRead = 0;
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
    ::close(g_Caught);
    g_Caught = -1;
}

std::string TakeLibraryOutput()
{
    std::lock_guard<std::mutex> lock(g_CaughtLock);
    if (g_Caught < 0) return std::string();
    std::fflush(stderr);
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::pread(g_Caught, chunk, sizeof chunk, g_CaughtRead + static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    g_CaughtRead += static_cast<off_t>(text.size());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}
