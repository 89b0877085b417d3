/*
 * Points the process's class registry at a temporary file that maps the Corvane class id to the
 * substitute library, beside a price file. The override is set last, once the file exists, and the
 * destructor clears it before the temporary folder is removed.
 */
#include "testkit/CorvaneTestSetup.h"

#include <dlfcn.h>

#include "automation/ClassRegistry.h"
#include "sources/CorvanePriceLookup.h"

namespace tellmark::test {

std::filesystem::path CorvaneSubstituteLibrary() {
#ifdef TELLMARK_CORVANE_SUBSTITUTE
    return TELLMARK_CORVANE_SUBSTITUTE;
#else
    return {};
#endif
}

long CorvaneLiveObjects() {
    // RTLD_NOLOAD only finds a library already loaded and never loads it; dlclose drops the
    // reference this call added, and -1 means loaded but lacking the counting function.
    void* handle = dlopen(CorvaneSubstituteLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return 0;
    auto count = reinterpret_cast<long (*)()>(dlsym(handle, "corvaneSubstituteLiveObjects"));
    const long live = count ? count() : -1;
    dlclose(handle);
    return live;
}

CorvaneTestSetup::CorvaneTestSetup(const std::string& prices) {
    ClassRegistry::Register(RegistryFile(), *Guid::Parse(kCorvaneClassId),
                            CorvaneSubstituteLibrary());
    std::filesystem::create_directories(dir_ / "corvane");
    WriteFileBytes(PriceFile(), prices);
    ClassRegistry::SetPathOverride(RegistryFile());
}

CorvaneTestSetup::~CorvaneTestSetup() {
    ClassRegistry::SetPathOverride(std::nullopt);
}

std::string CorvaneTestSetup::DefaultPrices() {
    return "# location|code|price|description|on sale|sale price\n"
           "MAIN|0123|$4.99|WIDGET|F\n"
           "MAIN|0456|$9.99|GADGET|T|$7.49\n"
           "MAIN|O'NEIL|$1.00|NAMED ITEM|F\n"
           "EAST|0123|$5.49|WIDGET EAST|F\n";
}

}  // namespace tellmark::test
