// Base types of the toolkit: coordinates, strings and the reference counting
// that every view, font and frame shares.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace VSTGUI {

using CCoord = double;
using UTF8String = std::string;
using UTF8StringPtr = const char *;

// Reference counted object. A new object starts with one reference, owned by
// whoever created it; forget() drops one and deletes the object at zero.
class CBaseObject {
public:
  CBaseObject() = default;
  CBaseObject(const CBaseObject &) : nbReference(1) {}
  CBaseObject &operator=(const CBaseObject &) { return *this; }
  virtual ~CBaseObject() = default;

  virtual void remember() { ++nbReference; }
  virtual void forget()
  {
    if (--nbReference == 0) delete this;
  }
  int32_t getNbReference() const { return nbReference; }

private:
  int32_t nbReference = 1;
};

// Holds one reference on a CBaseObject (or anything with remember/forget).
template<typename T> class SharedPointer {
public:
  SharedPointer() = default;
  SharedPointer(T *p, bool remember = true) : ptr(p)
  {
    if (ptr && remember) ptr->remember();
  }
  SharedPointer(const SharedPointer &other) : SharedPointer(other.ptr) {}
  SharedPointer(SharedPointer &&other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
  template<typename U> SharedPointer(const SharedPointer<U> &other) : SharedPointer(other.get()) {}
  ~SharedPointer()
  {
    if (ptr) ptr->forget();
  }

  SharedPointer &operator=(T *p)
  {
    if (p) p->remember();
    if (ptr) ptr->forget();
    ptr = p;
    return *this;
  }
  SharedPointer &operator=(const SharedPointer &other) { return *this = other.ptr; }
  SharedPointer &operator=(SharedPointer &&other) noexcept
  {
    if (this != &other) {
      if (ptr) ptr->forget();
      ptr = other.ptr;
      other.ptr = nullptr;
    }
    return *this;
  }

  T *get() const { return ptr; }
  T *operator->() const { return ptr; }
  T &operator*() const { return *ptr; }
  operator T *() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }

  // Takes over a reference that the caller already owns (no remember).
  static SharedPointer adopt(T *p) { return SharedPointer(p, false); }

private:
  T *ptr = nullptr;
};

// Creates an object whose creation reference belongs to the returned pointer.
template<typename T, typename... Args> SharedPointer<T> makeOwned(Args &&...args)
{
  return SharedPointer<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace VSTGUI
