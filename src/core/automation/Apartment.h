#pragma once
// The single-threaded apartment: automation objects are created and called only on a thread that
// has entered it, and each object is used only on the thread that created it. Entering is counted
// per thread; every Enter needs its Leave.
namespace tellmark {

class Apartment {
  public:
    static void Enter();
    // Throws AutomationError when the calling thread is not in the apartment.
    static void Leave();
    static bool Entered();
    // How many Enters of this thread are not yet left.
    static int Depth();
};

// Enters the apartment for the lifetime of the scope; leaves it also when an exception passes.
class ApartmentScope {
  public:
    ApartmentScope() { Apartment::Enter(); }
    ~ApartmentScope();
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;
};

}  // namespace tellmark
