#pragma once
// The class registry: a small settings file that names, for each class id, the shared library
// (in-process server) that creates its objects.
//
//     ; class id = library
//     [InProcServers]
//     {69528DF1-F98D-4E10-979B-CC4EADF666CE}=/opt/corvane/libcorvane_automation.so
//
// Class ids are matched whatever the letter case of their digits; a relative library path is
// taken relative to the folder of the registry file. Lines starting with ";" or "#" are comments.
//
// The file in force is, first found of: the path set with SetPathOverride; the file named by the
// environment variable TELLMARK_AUTOMATION_REGISTRY; "automation.ini" in the folder set with
// SetDefaultFolder (the program sets the folder that stands for its executable's folder), or else
// beside the running executable.
#include <filesystem>
#include <optional>

#include "automation/Guid.h"

namespace tellmark {

class ClassRegistry {
  public:
    static constexpr const char* kEnvironmentVariable = "TELLMARK_AUTOMATION_REGISTRY";
    static constexpr const char* kDefaultFileName = "automation.ini";
    static constexpr const char* kSection = "InProcServers";

    // The registry file in force (see above).
    static std::filesystem::path Path();
    // Replaces the registry file for the whole process; nullopt goes back to the environment
    // variable and the default.
    static void SetPathOverride(std::optional<std::filesystem::path> path);
    // The folder of the default registry file; nullopt goes back to the executable's folder.
    static void SetDefaultFolder(std::optional<std::filesystem::path> folder);

    // The library registered for classId in the registry file in force, or in registryFile.
    // Throws AutomationError(TM_E_CLASSNOTAVAILABLE) when the class is not registered (a missing
    // file registers nothing) and AutomationError(TM_E_FAIL) when the file cannot be read.
    static std::filesystem::path ServerOf(const Guid& classId);
    static std::filesystem::path ServerOf(const Guid& classId,
                                          const std::filesystem::path& registryFile);

    // Registers library for classId in registryFile: replaces the class's line or adds one, and
    // creates the file when it is missing. Other lines stay as they are.
    static void Register(const std::filesystem::path& registryFile, const Guid& classId,
                         const std::filesystem::path& library);
};

}  // namespace tellmark
