// DynamicArray<T>: the engine's growable buffer. DynamicArray<unsigned short>
// is its UTF-16 string, DynamicArray<char> its byte buffer.
//
// Holders read `data` and `length` directly. Every unit from `length` to
// `capacity` is zero unless someone wrote into the buffer directly, so the
// content is zero-terminated whenever length < capacity (an append that exactly
// fills the free room leaves no terminator).
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

template <typename T>
class DynamicArray {
 public:
  static constexpr int32_t kDefaultCapacity = 256;
  static constexpr int32_t kMinimumGrowth = 128;

  DynamicArray() { allocateDefault(); }
  // An empty array with room for `units` units, at least one (the
  // terminator): for strings that are mostly short and many, where the
  // default room would be most of what they hold (a table of contents of
  // thousands of entries zeroed half a kilobyte an entry).
  explicit DynamicArray(int32_t units) {
    capacity = units > 1 ? units : 1;
    data = new T[static_cast<size_t>(capacity)]();
  }
  DynamicArray(const DynamicArray& other) : DynamicArray() { addData(other.data, other.length); }
  virtual ~DynamicArray() {
    delete[] data;
    data = nullptr;
    capacity = 0;
    length = 0;
  }

  DynamicArray& operator=(const DynamicArray& other) {
    if (this != &other) {
      reset();
      addData(other.data, other.length);
    }
    return *this;
  }
  // Takes the other's buffer over and leaves it this one's: both stay valid
  // buffers, and no unit is copied.
  DynamicArray& operator=(DynamicArray&& other) noexcept {
    std::swap(data, other.data);
    std::swap(capacity, other.capacity);
    std::swap(length, other.length);
    return *this;
  }

  // Appends `count` units. Grows by 128 units for small appends, or exactly by
  // `count` for larger ones. Returns 1; returns 0 and changes nothing for a
  // negative count or one whose total would not fit in 32 bits.
  int addData(const T* units, int count) {
    if (count < 0) {
      return 0;
    }
    if (count == 0) {
      return 1;
    }
    if (capacity - length >= count) {
      std::memcpy(data + length, units, sizeof(T) * static_cast<size_t>(count));
      length += count;
      return 1;
    }
    const int32_t growth = count <= kMinimumGrowth ? kMinimumGrowth : count;
    if (capacity > std::numeric_limits<int32_t>::max() - growth) {
      return 0;
    }
    const int32_t newCapacity = capacity + growth;
    T* grown = new T[static_cast<size_t>(newCapacity)]();
    std::memcpy(grown, data, sizeof(T) * static_cast<size_t>(length));
    std::memcpy(grown + length, units, sizeof(T) * static_cast<size_t>(count));
    delete[] data;
    data = grown;
    capacity = newCapacity;
    length += count;
    return 1;
  }

  // Replaces the content with `count` units in a buffer just big enough for
  // them and a terminator, for the many short strings that are kept rather
  // than appended to (a long book has thousands of chapter titles). Returns
  // 1; returns 0 and changes nothing for a negative or too large count.
  int assignExact(const T* units, int count) {
    if (count < 0 || count == std::numeric_limits<int32_t>::max() || (count > 0 && units == nullptr)) {
      return 0;
    }
    T* exact = new T[static_cast<size_t>(count) + 1]();
    if (count > 0) std::memcpy(exact, units, sizeof(T) * static_cast<size_t>(count));
    delete[] data;
    data = exact;
    capacity = count + 1;
    length = count;
    return 1;
  }

  // Empties the array and keeps its buffer, zeroed as a fresh one is: for a
  // scratch array filled again and again.
  void clear() {
    if (length > 0) std::memset(data, 0, sizeof(T) * static_cast<size_t>(length));
    length = 0;
  }

  // Back to 256 zeroed units.
  void reset() {
    delete[] data;
    data = nullptr;
    allocateDefault();
  }

  T* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;

 private:
  void allocateDefault() {
    data = new T[kDefaultCapacity]();
    capacity = kDefaultCapacity;
    length = 0;
  }
};
