#pragma once
// A counted reference to an automation object, created by class id from the in-process server
// that the class registry names. The reference is released when the holder goes; copies add
// references.
//
// Objects live in the single-threaded apartment of the thread that created them: creating needs
// the apartment (Apartment), and calling from another thread is an error.
#include <cstdint>
#include <thread>

#include "automation/AutomationAbi.h"
#include "automation/Guid.h"
#include "automation/Variant.h"

namespace tellmark {

class AutomationObject {
  public:
    AutomationObject() = default;
    ~AutomationObject() { Reset(); }
    AutomationObject(const AutomationObject& other);
    AutomationObject& operator=(const AutomationObject& other);
    AutomationObject(AutomationObject&& other) noexcept;
    AutomationObject& operator=(AutomationObject&& other) noexcept;

    // Creates an object of classId and asks it for interfaceId, on the calling thread. Throws
    // AutomationError when the thread is not in the apartment, the class is not registered, its
    // library does not load or serves no objects, or the object lacks the interface.
    static AutomationObject Create(const Guid& classId, const Guid& interfaceId);
    // Takes over one reference that the caller holds (null gives an empty holder).
    static AutomationObject Adopt(tmObject* object);

    // Another interface of the same object; throws AutomationError when it is missing.
    AutomationObject QueryInterface(const Guid& interfaceId) const;

    // Calls the method at place (1-based, places 1 to 3 being QueryInterface, AddRef and
    // Release) with three variant arguments. Throws AutomationError when the table has no such
    // method or the method returns a failure code.
    tmResult CallVariant3(std::uint32_t place, Variant& a1, Variant& a2, Variant& a3) const;

    tmObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void Reset();

  private:
    void CheckCallable() const;

    tmObject* object_ = nullptr;
    std::thread::id owner_;
};

}  // namespace tellmark
