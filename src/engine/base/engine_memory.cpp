#include "engine/base/engine_memory.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>   // names the C library (__GLIBC__)
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A freed block is kept this long for a request of its size, and at most this many bytes are kept.
constexpr auto kSpareFor = std::chrono::milliseconds(500);
constexpr size_t kMaxSpareBytes = size_t(32) << 20;
constexpr size_t kMaxSpareBlocks = 2;

// The large blocks handed to the graphics library: each an anonymous mapping of its own. Lives for
// the whole process (never destroyed: blocks may be freed during exit).
class LargeBlocks {
public:
    void* Allocate(size_t bytes, bool zeroed)
    {
        const size_t length = Round(bytes);
        std::lock_guard<std::mutex> hold(_lock);
        DropStaleSpares(Clock::now());
        for (size_t i = 0; i < _spares.size(); ++i) {
            Spare s = _spares[i];
            if (s.length < length || s.length > length + length / 8) continue;
            _spares.erase(_spares.begin() + long(i));
            _spare_bytes -= s.length;
            if (zeroed) std::memset(s.base, 0, bytes);
            _live.emplace(s.base, s.length);
            _live_bytes += s.length;
            return s.base;
        }
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        _live.emplace(p, length);
        _live_bytes += length;
        return p;
    }
    // False when the block is not one of these.
    bool Free(void* p)
    {
        std::lock_guard<std::mutex> hold(_lock);
        const auto now = Clock::now();
        DropStaleSpares(now);
        const auto it = _live.find(p);
        if (it == _live.end()) return false;
        const size_t length = it->second;
        _live.erase(it);
        _live_bytes -= length;
        if (length > kMaxSpareBytes) {
            ::munmap(p, length);
            return true;
        }
        _spares.push_back({p, length, now});
        _spare_bytes += length;
        while (_spare_bytes > kMaxSpareBytes || _spares.size() > kMaxSpareBlocks) DropOldestSpare();
        return true;
    }
    // The mapped length of a block of these, 0 for another.
    size_t LengthOf(void* p)
    {
        std::lock_guard<std::mutex> hold(_lock);
        const auto it = _live.find(p);
        return it == _live.end() ? 0 : it->second;
    }
    void DropSpares()
    {
        std::lock_guard<std::mutex> hold(_lock);
        while (!_spares.empty()) DropOldestSpare();
    }
    void Tick()
    {
        std::lock_guard<std::mutex> hold(_lock);
        if (!_spares.empty()) DropStaleSpares(Clock::now());
    }
    LargeBlockFigures Figures()
    {
        std::lock_guard<std::mutex> hold(_lock);
        return {_live.size(), _live_bytes, _spares.size(), _spare_bytes};
    }

private:
    struct Spare {
        void* base;
        size_t length;
        Clock::time_point freed;
    };
    static size_t Round(size_t bytes)
    {
        static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        return (bytes + page - 1) / page * page;
    }
    void DropOldestSpare()
    {
        const Spare s = _spares.front();
        _spares.erase(_spares.begin());
        _spare_bytes -= s.length;
        ::munmap(s.base, s.length);
    }
    void DropStaleSpares(Clock::time_point now)
    {
        while (!_spares.empty() && now - _spares.front().freed > kSpareFor) DropOldestSpare();
    }

    std::mutex _lock;
    std::unordered_map<void*, size_t> _live;
    size_t _live_bytes = 0;
    std::vector<Spare> _spares;   // oldest first
    size_t _spare_bytes = 0;
};

LargeBlocks& Blocks()
{
    static LargeBlocks* blocks = new LargeBlocks();
    return *blocks;
}

// The graphics library's allocator: large blocks mapped apart, the rest from the C library. A
// pointer the C library gave (before this allocator was installed, too) goes back to it.
void* SdlMalloc(size_t bytes)
{
    if (bytes >= kLargeBlockBytes) return Blocks().Allocate(bytes, false);
    Blocks().Tick();
    return std::malloc(bytes);
}

void* SdlCalloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    if (count * size >= kLargeBlockBytes) return Blocks().Allocate(count * size, true);
    return std::calloc(count, size);
}

void SdlFree(void* p)
{
    if (!p) return;
    if (!Blocks().Free(p)) std::free(p);
}

void* SdlRealloc(void* p, size_t bytes)
{
    if (!p) return SdlMalloc(bytes);
    const size_t length = Blocks().LengthOf(p);
    // A block of the C library stays with it, whatever size it grows to.
    if (length == 0) return std::realloc(p, bytes);
    if (length >= bytes && bytes >= kLargeBlockBytes) return p;
    void* moved = SdlMalloc(bytes);
    if (!moved) return nullptr;
    std::memcpy(moved, p, length < bytes ? length : bytes);
    SdlFree(p);
    return moved;
}

} // namespace

void KeepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // A fixed threshold also keeps the C allocator from raising it on its own.
    ::mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
#endif
    SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, SdlFree);
}

void ReturnFreedMemory()
{
    Blocks().DropSpares();
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

LargeBlockFigures GetLargeBlockFigures()
{
    return Blocks().Figures();
}
