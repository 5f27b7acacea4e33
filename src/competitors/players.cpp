#include "competitors/players.h"

#include "runtime/ioerror.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace tombolix {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t bytes, std::size_t unit)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - unit)
        throw std::bad_alloc();
    return (bytes + unit - 1) / unit * unit;
}

// Large blocks start on a huge-page boundary, so that the kernel can back
// them with huge pages and keep those when it moves the block.
std::size_t alignmentFor(std::size_t bytes)
{
    return bytes >= kHugePage ? kHugePage : pageSize();
}

char* mapFresh(std::size_t bytes)
{
    const std::size_t align = alignmentFor(bytes);
    const std::size_t span = bytes + align - pageSize();
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    char* start = static_cast<char*>(p);
    char* aligned = reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(start), align));
    if (aligned != start)
        ::munmap(start, static_cast<std::size_t>(aligned - start));
    if (char* tail = aligned + bytes; tail != start + span)
        ::munmap(tail, static_cast<std::size_t>(start + span - tail));
    if (align == kHugePage)
        ::madvise(aligned, bytes, MADV_HUGEPAGE); // only advice: fine if refused
    return aligned;
}

} // namespace

PageBlock::~PageBlock()
{
    release();
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , capacity_(std::exchange(other.capacity_, 0))
{
}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void PageBlock::grow(std::size_t bytes)
{
    if (bytes <= capacity_)
        return;
    std::size_t wanted = capacity_ > std::numeric_limits<std::size_t>::max() / 2 ? bytes
                                                                                 : std::max(bytes, capacity_ * 2);
    wanted = roundUp(wanted, alignmentFor(wanted));
    if (data_ == nullptr) {
        data_ = mapFresh(wanted);
        capacity_ = wanted;
        return;
    }
    // Grow where the block stands when the addresses after it are free;
    // otherwise let the kernel move its pages into a fresh range. A block
    // that reaches huge-page size moves once to a huge-page boundary.
    const bool realign = alignmentFor(wanted) != alignmentFor(capacity_);
    if (realign || ::mremap(data_, capacity_, wanted, 0) == MAP_FAILED) {
        char* fresh = mapFresh(wanted);
        // The kernel moves only a range that it holds as one piece, and it
        // may have split the block (by the huge-page advice, say). The old
        // block takes the new one's advice first; should the move still be
        // refused, the bytes are copied, once.
        if (alignmentFor(wanted) == kHugePage)
            ::madvise(data_, capacity_, MADV_HUGEPAGE);
        if (::mremap(data_, capacity_, capacity_, MREMAP_MAYMOVE | MREMAP_FIXED, fresh) == MAP_FAILED) {
            std::memcpy(fresh, data_, capacity_);
            ::munmap(data_, capacity_);
        }
        data_ = fresh;
    }
    if (alignmentFor(wanted) == kHugePage)
        ::madvise(data_, wanted, MADV_HUGEPAGE);
    capacity_ = wanted;
}

void PageBlock::release() noexcept
{
    if (data_ != nullptr)
        ::munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

TPlayers::TPlayers(TPlayers&& other) noexcept
    : bytes_(std::move(other.bytes_))
    , used_(std::exchange(other.used_, 0))
    , ends_(std::move(other.ends_))
    , index_(std::exchange(other.index_, HashIndex()))
{
}

TPlayers& TPlayers::operator=(TPlayers&& other) noexcept
{
    bytes_ = std::move(other.bytes_);
    used_ = std::exchange(other.used_, 0);
    ends_ = std::move(other.ends_);
    index_ = std::exchange(other.index_, HashIndex());
    return *this;
}

TPlayers::Key::Key(std::string_view bytes)
    : name(bytes)
    // The standard library's string hash, not the program's own FNV-1a:
    // it takes eight bytes a step where FNV-1a takes one, and a list of
    // long names loaded nearly twice as fast with it.
    , hash(HashIndex::shortHash(std::hash<std::string_view>{}(bytes)))
{
}

bool TPlayers::contains(const Key& key) const
{
    return index_.find(key.hash, [&](std::uint32_t i) { return (*this)[i] == key.name; }) != HashIndex::kNone;
}

std::size_t TPlayers::indexOf(std::string_view name) const
{
    const Key key(name);
    const std::uint32_t found = index_.find(key.hash, [&](std::uint32_t i) { return (*this)[i] == key.name; });
    return found == HashIndex::kNone ? kNotFound : found;
}

void TPlayers::appendUnindexed(std::string_view name)
{
    // `name` may view this list's own bytes, which growing may move: keep
    // where it stands in the arena and look it up again afterwards.
    const char* const base = bytes_.data();
    const bool own = base != nullptr && name.data() >= base && name.data() < base + used_;
    const std::size_t from = own ? static_cast<std::size_t>(name.data() - base) : 0;
    if (name.size() > std::numeric_limits<std::size_t>::max() - used_)
        throw std::bad_alloc();
    bytes_.grow(used_ + name.size());
    ends_.push_back(used_ + name.size()); // may throw: the arena is untouched yet
    if (!name.empty())
        std::memmove(bytes_.data() + used_, own ? bytes_.data() + from : name.data(), name.size());
    used_ += name.size();
}

void TPlayers::append(std::string_view name)
{
    // A repeated name stays findable through its first entry.
    if (!appendUnique(name))
        appendUnindexed(name);
}

bool TPlayers::appendUnique(const Key& key)
{
    const std::string_view name = key.name;
    if (name.size() >= std::numeric_limits<std::uint32_t>::max())
        throw Failure("Competitor name too long");
    // The index numbers entries in 32 bits.
    if (size() >= HashIndex::kNone)
        throw std::bad_alloc();
    const auto entry = static_cast<std::uint32_t>(size());
    // Looked up before the name goes in: `name` may view this list's own
    // bytes, which growing the arena may move.
    if (index_.find(key.hash, [&](std::uint32_t i) { return (*this)[i] == name; }) != HashIndex::kNone)
        return false;
    appendUnindexed(name);
    index_.insert(entry, key.hash, [](std::uint32_t) { return false; });
    return true;
}

void TPlayers::clear()
{
    // A cleared list of a million names gives its memory back.
    bytes_.release();
    used_ = 0;
    ends_.release();
    index_.clear();
}

} // namespace tombolix
