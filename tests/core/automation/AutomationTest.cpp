// The automation layer: apartments, the class registry, loading in-process servers, creating
// objects and calling their methods, against the substitute Corvane server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <thread>

#include "automation/Apartment.h"
#include "automation/AutomationError.h"
#include "automation/AutomationObject.h"
#include "automation/ClassRegistry.h"
#include "automation/Guid.h"
#include "automation/Variant.h"
#include "sources/CorvanePriceLookup.h"
#include "testkit/CorvaneTestSetup.h"

namespace tellmark {
namespace {

using test::CorvaneTestSetup;

// Both ids are dereferenced without a check, so the constants must parse for every test below to
// run.
const Guid kClass = *Guid::Parse(kCorvaneClassId);
const Guid kInterface = *Guid::Parse(kCorvaneInterfaceId);

// Turns a call into its failure code: TM_OK when the call returns, and the AutomationError's code
// when it throws. Any other exception leaves the test.
tmResult CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AutomationError& e) {
        return e.code();
    }
    return TM_OK;
}

TEST(GuidTest, ParsesAndFormats) {
    const auto lower = Guid::Parse("69528df1-f98d-4e10-979b-cc4eadf666ce");
    ASSERT_TRUE(lower);
    // Parsing takes lower case without braces, and ToString gives upper case inside braces, so
    // both forms compare equal to kClass.
    EXPECT_EQ(lower->ToString(), "{69528DF1-F98D-4E10-979B-CC4EADF666CE}");
    EXPECT_EQ(*lower, kClass);
    // The first hex pair of the text is bytes[0] and the last is bytes[15], so the textual order
    // is kept byte for byte.
    EXPECT_EQ(lower->id.bytes[0], 0x69);
    EXPECT_EQ(lower->id.bytes[15], 0xCE);
    // Rejected, in order: empty text, an unclosed brace, no dashes, a non-hex digit, and a missing
    // dash with an extra digit.
    for (const char* bad :
         {"", "{69528DF1-F98D-4E10-979B-CC4EADF666CE", "69528DF1F98D4E10979BCC4EADF666CE",
          "{69528DF1-F98D-4E10-979B-CC4EADF666CG}", "{69528DF1-F98D-4E10-979BCC4EADF666CE0}"}) {
        EXPECT_FALSE(Guid::Parse(bad)) << bad;
    }
}

TEST(ApartmentTest, IsCountedPerThread) {
    EXPECT_FALSE(Apartment::Entered());
    {
        // Entering nests per thread: two scopes give depth 2, and a new thread sees none of it.
        ApartmentScope outer;
        ApartmentScope inner;
        EXPECT_EQ(Apartment::Depth(), 2);
        std::thread([] { EXPECT_FALSE(Apartment::Entered()); }).join();
    }
    EXPECT_FALSE(Apartment::Entered());
    // Leaving more often than entering throws.
    EXPECT_THROW(Apartment::Leave(), AutomationError);
    try {
        // The scope also leaves on unwinding, so an exception thrown inside it still brings the
        // depth back to 0, as checked below.
        ApartmentScope scope;
        throw std::runtime_error("look-up failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Apartment::Depth(), 0);
}

TEST(ClassRegistryTest, RegisterKeepsOtherLinesAndReplacesTheClass) {
    test::TempDir dir;
    const auto file = dir / "automation.ini";
    test::WriteFileBytes(
        file,
        "; our "
        "servers\n[Other]\nx=1\n[InProcServers]\n{00000000-0000-0000-0000-000000000001}=one.so\n");
    // The second Register replaces the class's entry instead of adding a line. The comment, the
    // other section and the other class stay byte for byte.
    ClassRegistry::Register(file, kClass, "first.so");
    ClassRegistry::Register(file, kClass, "/abs/second.so");
    EXPECT_EQ(
        test::ReadFileBytes(file),
        "; our "
        "servers\n[Other]\nx=1\n[InProcServers]\n{00000000-0000-0000-0000-000000000001}=one.so\n"
        "{69528DF1-F98D-4E10-979B-CC4EADF666CE}=/abs/second.so\n");
    EXPECT_EQ(ClassRegistry::ServerOf(kClass, file), "/abs/second.so");
    // Relative paths lie beside the registry; class ids match in either case.
    EXPECT_EQ(ClassRegistry::ServerOf(*Guid::Parse("{00000000-0000-0000-0000-000000000001}"), file),
              dir.path() / "one.so");
    // The section name and class id match without regard to case, the id may lack braces, and
    // spaces around the key and the value are trimmed.
    test::WriteFileBytes(file, "[inprocservers]\n69528df1-f98d-4e10-979b-cc4eadf666ce = lib.so \n");
    EXPECT_EQ(ClassRegistry::ServerOf(kClass, file), dir.path() / "lib.so");
}

TEST(ClassRegistryTest, PathComesFromOverrideThenEnvironmentThenDefaultFolder) {
    // Precedence is override, then the environment variable, then the default folder; each step
    // below removes one layer.
    ClassRegistry::SetDefaultFolder("/program");
    EXPECT_EQ(ClassRegistry::Path(), "/program/automation.ini");
    ::setenv(ClassRegistry::kEnvironmentVariable, "/from/env.ini", 1);
    EXPECT_EQ(ClassRegistry::Path(), "/from/env.ini");
    ClassRegistry::SetPathOverride("/from/api.ini");
    EXPECT_EQ(ClassRegistry::Path(), "/from/api.ini");
    ClassRegistry::SetPathOverride(std::nullopt);
    ::unsetenv(ClassRegistry::kEnvironmentVariable);
    EXPECT_EQ(ClassRegistry::Path(), "/program/automation.ini");
    // With no default folder set, the registry lies beside the running executable.
    ClassRegistry::SetDefaultFolder(std::nullopt);
    EXPECT_EQ(ClassRegistry::Path(),
              std::filesystem::read_symlink("/proc/self/exe").parent_path() / "automation.ini");
}

TEST(AutomationObjectTest, CreatesCallsAndReleases) {
    CorvaneTestSetup corvane;
    ApartmentScope apartment;
    {
        // Create needs the apartment entered above. The copy shares the object, so only one live
        // object is counted.
        AutomationObject object = AutomationObject::Create(kClass, kInterface);
        AutomationObject copy = object;  // a second reference to the same object
        EXPECT_EQ(copy.get(), object.get());
        EXPECT_EQ(test::CorvaneLiveObjects(), 1);
        Variant path(corvane.CorvanePath() + "/Corvane.exe");
        Variant expression("yPriceCheck('0456','MAIN')");
        Variant result;
        // Place 20 of the method table takes the path and the expression and fills result with the
        // substitute server's pipe-separated price line.
        EXPECT_EQ(object.CallVariant3(20, path, expression, result), TM_OK);
        EXPECT_EQ(result.ToText(), "0|$9.99|GADGET|T|$7.49");
        // Asking for the base object interface gives back the same object.
        EXPECT_EQ(object.QueryInterface(Guid{TM_IID_OBJECT}).get(), object.get());
    }
    // Leaving the block releases both references, and the live count drops to 0.
    EXPECT_EQ(test::CorvaneLiveObjects(), 0);
}

// Every way that creating or calling fails is an error with a failure code, never a crash.
TEST(AutomationObjectTest, FailuresAreErrors) {
    CorvaneTestSetup corvane;
    const auto registry = corvane.RegistryFile();
    const Guid otherClass = *Guid::Parse("{00000000-0000-0000-0000-000000000001}");
    // Finds the file of the loaded SQLite library, used below as a real shared library that lacks
    // the server entry point.
    Dl_info sqlite{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &sqlite), 0);

    // This runs before the apartment scope below is entered, so Create fails with the general
    // code.
    EXPECT_EQ(CodeOf([&] { AutomationObject::Create(kClass, kInterface); }), TM_E_FAIL)
        << "outside an apartment";

    ApartmentScope apartment;
    EXPECT_EQ(CodeOf([&] { AutomationObject::Create(otherClass, kInterface); }),
              TM_E_CLASSNOTAVAILABLE)
        << "not registered";
    EXPECT_EQ(CodeOf([&] { AutomationObject::Create(kClass, otherClass); }), TM_E_NOINTERFACE)
        << "interface missing";
    // A real server library registered under a class it does not serve still gives class not
    // available.
    ClassRegistry::Register(registry, otherClass, test::CorvaneSubstituteLibrary());
    EXPECT_EQ(CodeOf([&] { AutomationObject::Create(otherClass, kInterface); }),
              TM_E_CLASSNOTAVAILABLE)
        << "library does not serve the class";
    ClassRegistry::Register(registry, otherClass, sqlite.dli_fname);
    EXPECT_EQ(CodeOf([&] { AutomationObject::Create(otherClass, kInterface); }),
              TM_E_CLASSNOTAVAILABLE)
        << "library without the entry point";
    ClassRegistry::Register(registry, kClass, "missing/libnothing.so");
    EXPECT_EQ(CodeOf([&] { AutomationObject::Create(kClass, kInterface); }), TM_E_CLASSNOTAVAILABLE)
        << "library missing";
    // An override pointing at a file that does not exist makes the lookup fail with the same code.
    ClassRegistry::SetPathOverride(corvane.RegistryFile().parent_path() / "none.ini");
    EXPECT_EQ(CodeOf([&] { AutomationObject::Create(kClass, kInterface); }), TM_E_CLASSNOTAVAILABLE)
        << "registry missing";
}

TEST(AutomationObjectTest, CallFailuresAreErrors) {
    CorvaneTestSetup corvane;
    ApartmentScope apartment;
    const AutomationObject object = AutomationObject::Create(kClass, kInterface);
    Variant path(corvane.CorvanePath() + "/Corvane.exe");
    Variant result;
    struct Case {
        std::uint32_t place;
        Variant expression;
        tmResult code;
    };
    // Places 19 and 21 are not implemented, and 3 is not a variant method. At 20 the expression
    // must be a well-formed two-argument call, and an integer is refused.
    const Case cases[] = {
        {19, Variant("yPriceCheck('1','MAIN')"), TM_E_NOTIMPL},  // an empty place
        {21, Variant("yPriceCheck('1','MAIN')"), TM_E_NOTIMPL},  // past the table
        {3, Variant("yPriceCheck('1','MAIN')"), TM_E_NOTIMPL},   // not a variant method
        {20, Variant("yPriceCheck('1')"), TM_E_INVALIDARG},
        {20, Variant("yPriceCheck('1','MAIN'"), TM_E_INVALIDARG},
        {20, Variant("yPriceCheck('1,'MAIN')"), TM_E_INVALIDARG},
        {20, Variant(std::int32_t{7}), TM_E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // A mutable copy of the const case's expression is what the call gets.
        Variant expression = c.expression;
        EXPECT_EQ(CodeOf([&] { object.CallVariant3(c.place, path, expression, result); }), c.code)
            << c.place << " " << c.expression.ToText();
    }
    // The object belongs to this thread's apartment, and only while the thread is in it.
    std::thread([&] {
        // Another thread, even inside its own apartment, may not call the object.
        ApartmentScope other;
        Variant expression("yPriceCheck('1','MAIN')");
        EXPECT_EQ(CodeOf([&] { object.CallVariant3(20, path, expression, result); }), TM_E_FAIL);
    }).join();
    // After leaving this thread's apartment the call fails too. Enter restores the depth that the
    // scope at the top leaves on exit.
    Apartment::Leave();
    Variant expression("yPriceCheck('1','MAIN')");
    EXPECT_EQ(CodeOf([&] { object.CallVariant3(20, path, expression, result); }), TM_E_FAIL);
    Apartment::Enter();
}

TEST(VariantTest, ConvertsToTextAndCopies) {
    // An empty variant gives empty text, and an int32 gives its decimal text.
    EXPECT_EQ(Variant().ToText(), "");
    EXPECT_EQ(Variant(std::int32_t{-12}).ToText(), "-12");
    // The embedded NUL checks that the text keeps its full length of 3 through copy, move and
    // copy-assignment.
    const std::string withNul("a\0b", 3);
    Variant text(withNul);
    Variant copy = text;
    Variant moved = std::move(text);
    EXPECT_EQ(copy.ToText(), withNul);
    EXPECT_EQ(moved.ToText(), withNul);
    copy = moved;
    EXPECT_EQ(copy.ToText(), withNul);
    Variant odd;
    // An unknown type tag set through the raw pointer makes ToText throw.
    odd.get()->type = 99;
    EXPECT_THROW(odd.ToText(), AutomationError);
}

}  // namespace
}  // namespace tellmark
