#pragma once
// A class registry in a temporary folder that registers the substitute Corvane server, made the
// registry of the process for the life of the object, and a Corvane folder with a price file.
#include <filesystem>
#include <string>

#include "testkit/TempDir.h"

namespace tellmark::test {

// The substitute Corvane automation server built with the tests.
std::filesystem::path CorvaneSubstituteLibrary();

// Objects of the substitute not yet released (0 when it was never loaded).
long CorvaneLiveObjects();

class CorvaneTestSetup {
  public:
    // Registers the substitute and writes prices (lines of the price file) into CorvanePath().
    explicit CorvaneTestSetup(const std::string& prices = DefaultPrices());
    ~CorvaneTestSetup();
    CorvaneTestSetup(const CorvaneTestSetup&) = delete;
    CorvaneTestSetup& operator=(const CorvaneTestSetup&) = delete;

    std::filesystem::path RegistryFile() const { return dir_ / "automation.ini"; }
    // The folder that holds the price file: the held setting CorvanePath.
    std::string CorvanePath() const { return (dir_ / "corvane").string(); }
    std::filesystem::path PriceFile() const { return dir_ / "corvane" / "CorvanePrices.txt"; }

    // MAIN|0123 at $4.99 not on sale, MAIN|0456 on sale, MAIN|O'NEIL, EAST|0123 at another price.
    static std::string DefaultPrices();

  private:
    TempDir dir_;
};

}  // namespace tellmark::test
