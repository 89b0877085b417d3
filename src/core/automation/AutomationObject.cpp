/*
 * Holds counted references to objects made by in-process automation servers loaded with dlopen.
 * Create checks the apartment, asks ClassRegistry for the library and gets its entry function
 * through a process-wide cache. It then calls that entry and adopts the one reference it hands
 * back, recording the creating thread as owner. Every call through a reference first passes
 * CheckCallable. Copies AddRef, while Reset, move assignment and destruction Release, so the
 * object's count matches the number of holders.
 */
#include "automation/AutomationObject.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "automation/Apartment.h"
#include "automation/AutomationError.h"
#include "automation/ClassRegistry.h"

namespace tellmark {

namespace {

// In-process servers, once loaded, stay loaded for the life of the process: objects of theirs
// may be alive anywhere, and loading again on every creation would only cost time.
std::mutex gLibrariesMutex;
// Maps each library path, as text, to its entry function; it is guarded by gLibrariesMutex because
// any thread that has entered an apartment may call Create.
std::map<std::string, tmCreateInstanceFunction> gLibraries;

tmCreateInstanceFunction EntryOf(const std::filesystem::path& library) {
    // The lock is held across dlopen so that two threads asking for the same new library load and
    // record it once.
    std::lock_guard lock(gLibrariesMutex);
    const std::string key = library.string();
    if (const auto it = gLibraries.find(key); it != gLibraries.end())
        return it->second;

    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here and
    // not during a later call. RTLD_LOCAL keeps its symbols from serving other libraries.
    void* handle = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror is read right after the failure and may return null.
        const char* why = dlerror();
        throw AutomationError(TM_E_CLASSNOTAVAILABLE,
                              "Cannot load " + key + ": " + (why ? why : "unknown reason"));
    }
    auto entry =
        reinterpret_cast<tmCreateInstanceFunction>(dlsym(handle, TM_AUTOMATION_ENTRY_NAME));
    if (!entry) {
        // Nothing is cached on this failure, so a later Create for the same library tries to load
        // it again.
        dlclose(handle);
        throw AutomationError(TM_E_CLASSNOTAVAILABLE, key + " is not an automation server (no " +
                                                          TM_AUTOMATION_ENTRY_NAME + ")");
    }
    gLibraries.emplace(key, entry);
    return entry;
}

// A table that answers the three basic methods and counts its places.
bool HasBasicMethods(const tmObject* object) {
    // placeCount includes the three basic places, so a table claiming fewer than 3 is refused.
    return object && object->methods && object->methods->QueryInterface &&
           object->methods->AddRef && object->methods->Release && object->methods->placeCount >= 3;
}

}  // namespace

AutomationObject::AutomationObject(const AutomationObject& other)
    : object_(other.object_), owner_(other.owner_) {
    if (object_)
        object_->methods->AddRef(object_);
}

AutomationObject& AutomationObject::operator=(const AutomationObject& other) {
    if (this != &other) {
        // The copy AddRefs before the move assignment Releases the old reference, so assigning a
        // holder of the same object never drops the count to zero in between.
        AutomationObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

AutomationObject::AutomationObject(AutomationObject&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)), owner_(other.owner_) {}

AutomationObject& AutomationObject::operator=(AutomationObject&& other) noexcept {
    if (this != &other) {
        Reset();
        object_ = std::exchange(other.object_, nullptr);
        owner_ = other.owner_;
    }
    return *this;
}

void AutomationObject::Reset() {
    // object_ is cleared before Release, so a second Reset or the destructor does not release
    // again.
    if (tmObject* object = std::exchange(object_, nullptr))
        object->methods->Release(object);
}

AutomationObject AutomationObject::Adopt(tmObject* object) {
    AutomationObject holder;
    // Null gives an empty holder. A non-null pointer must carry the full basic table before it is
    // taken over.
    if (object && !HasBasicMethods(object)) {
        throw AutomationError(TM_E_FAIL, "Not an automation object");
    }
    holder.object_ = object;
    // The owner is the adopting thread, which for Create and QueryInterface is the calling thread.
    holder.owner_ = std::this_thread::get_id();
    return holder;
}

AutomationObject AutomationObject::Create(const Guid& classId, const Guid& interfaceId) {
    if (!Apartment::Entered()) {
        throw AutomationError(TM_E_FAIL,
                              "Creating " + classId.ToString() + " outside an apartment");
    }
    const auto library = ClassRegistry::ServerOf(classId);
    const tmCreateInstanceFunction entry = EntryOf(library);
    tmObject* object = nullptr;
    const tmResult result = entry(&classId.id, &interfaceId.id, &object);
    // A success code with a null object is still a failure and is reported as TM_E_FAIL. For
    // example, result 0 with no object gives "Cannot create ... (code 0)".
    if (TM_FAILED(result) || !object) {
        std::string what =
            result == TM_E_NOINTERFACE
                ? "Class " + classId.ToString() + " lacks the interface " + interfaceId.ToString()
                : "Cannot create " + classId.ToString() + " from " + library.string() + " (code " +
                      std::to_string(result) + ")";
        throw AutomationError(TM_FAILED(result) ? result : TM_E_FAIL, what);
    }
    return Adopt(object);
}

void AutomationObject::CheckCallable() const {
    if (!object_)
        throw AutomationError(TM_E_FAIL, "Call through an empty object reference");
    // A thread that created the object but has since left the apartment may no longer call it.
    if (std::this_thread::get_id() != owner_ || !Apartment::Entered()) {
        throw AutomationError(TM_E_FAIL, "Object called outside the apartment that created it");
    }
}

AutomationObject AutomationObject::QueryInterface(const Guid& interfaceId) const {
    CheckCallable();
    tmObject* out = nullptr;
    // The object's QueryInterface AddRefs what it hands out, and Adopt takes over that reference.
    const tmResult result = object_->methods->QueryInterface(object_, &interfaceId.id, &out);
    if (TM_FAILED(result) || !out) {
        // A success code without an interface is reported as TM_E_NOINTERFACE.
        throw AutomationError(TM_FAILED(result) ? result : TM_E_NOINTERFACE,
                              "The object lacks the interface " + interfaceId.ToString());
    }
    return Adopt(out);
}

tmResult AutomationObject::CallVariant3(std::uint32_t place, Variant& a1, Variant& a2,
                                        Variant& a3) const {
    CheckCallable();
    const tmMethodTable* table = object_->methods;
    // Places are 1-based and place n maps to further[n - 4]. For example, with placeCount 6 places
    // 4 to 6 use further[0] to further[2]. Places 1 to 3, place 7 and any null entry all throw
    // TM_E_NOTIMPL.
    if (place < 4 || place > table->placeCount || !table->further || !table->further[place - 4]) {
        throw AutomationError(TM_E_NOTIMPL,
                              "The object has no method at place " + std::to_string(place));
    }
    // The entry is cast to the three-variant signature, so the caller must pick a place whose
    // method has that signature.
    const auto method = reinterpret_cast<tmVariant3Method>(table->further[place - 4]);
    const tmResult result = method(object_, a1.get(), a2.get(), a3.get());
    if (TM_FAILED(result)) {
        throw AutomationError(result, "The method at place " + std::to_string(place) +
                                          " failed (code " + std::to_string(result) + ")");
    }
    // Non-negative results are passed through, so success codes above zero reach the caller.
    return result;
}

}  // namespace tellmark
