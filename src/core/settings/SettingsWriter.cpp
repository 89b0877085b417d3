/*
 * Gathers settings-file writes in batch_ and applies them to file_ only in Commit. Every writer
 * method here only adds entries to the batch, so several can be combined before one Commit. Commit
 * checks the file just before applying, so a file that cannot be read is not replaced by a batch
 * built without its contents.
 */
#include "settings/SettingsWriter.h"

#include "settings/PreferenceValues.h"

namespace tellmark {

// The wording follows SettingsFileStatus::Message up to the reason, then says that nothing is
// written instead of giving the start-up advice.
UnreadableSettingsError::UnreadableSettingsError(const SettingsFileStatus& status)
    : std::runtime_error("Unable to read the settings file\n\r" + status.path.string() + "\n\r" +
                         status.reason +
                         ".\n\r\n\rNothing is written to it, so that the settings it holds are "
                         "not lost.") {}

bool IsUnitSection(std::string_view section) {
    return section.find("PEER") != std::string_view::npos;
}

std::string UnitSectionName(std::string_view address) {
    return "PEER " + std::string(address);
}

void SettingsWriter::Preferences(const PreferenceValues& v) {
    IniBatch& b = batch_;
    b.WriteString("KestrelPolling", "Path", v.PollingPath);
    b.WriteString("KestrelPolling", "PluTable", v.PluTable);
    b.WriteString("KestrelPolling", "ScanTable", v.ScanTable);
    b.WriteString("Server", "Port", v.ServerPort);
    b.WriteBool("Server", "UseCorvanePrice", v.UseCorvanePrice);
    b.WriteBool("Server", "UseKestrelPrice", v.UseKestrelPrice);
    // The same flag is written under both key names, from the same value.
    b.WriteBool("Server", "UserTicketOpt", v.UseTicketOption);
    b.WriteBool("Server", "UseTicketOption", v.UseTicketOption);
    b.WriteBool("Server", "UseRanGenOption", v.UseRanGenOption);
    b.WriteBool("Server", "AutoStartServer", v.AutoStartServer);
    b.WriteBool("TicketOptions", "RemoveZeros", v.RemoveZeros);
    b.WriteInteger("Server", "RanGenStart", v.RanGenStart);
    b.WriteInteger("Server", "RanGenEnd", v.RanGenEnd);
    b.WriteString("Server", "FontName", v.FontName);
    b.WriteInteger("Server", "FontSize", v.FontSize);
    b.WriteString("Corvane", "CorvanePath", v.CorvanePath);
    // While neither source uses the key it is not written, so the file keeps whatever value it
    // held.
    if (v.UseTicketOption || v.UseRanGenOption)
        b.WriteString("TicketOptions", "DataPath", v.TicketDataPath);
    if (v.UseTicketOption) {
        b.WriteInteger("TicketOptions", "DisplayInfo", v.DisplayInfo);
        b.WriteString("TicketOptions", "TicketDisplayName", v.TicketCaption);
    }
}

void SettingsWriter::RandomPrizeOff() {
    batch_.WriteBool("Server", "UseRanGenOption", false);
    batch_.WriteInteger("Server", "RanGenStart", 0);
    batch_.WriteInteger("Server", "RanGenEnd", 0);
}

void SettingsWriter::OfferRandomPrize() {
    batch_.WriteBool("Server", "RanGen", true);
}

void SettingsWriter::Unit(const tTellmarkUnit& u, UnitKeyOrder order) {
    const std::string section = UnitSectionName(u.IpAddress);
    IniBatch& b = batch_;
    b.WriteString(section, "IPAddress", u.IpAddress);
    b.WriteString(section, "UnitLocation", u.UnitLocation);
    // StoreName goes before the table names in Registration order and after IsCorvane in Close
    // order; exactly one of these two writes happens.
    if (order == UnitKeyOrder::Registration)
        b.WriteString(section, "StoreName", u.StoreName);
    b.WriteString(section, "PluTblName", u.PluTblName);
    b.WriteString(section, "ScanTblName", u.ScanTblName);
    b.WriteInteger(section, "MFG", u.MFG);
    b.WriteInteger(section, "Model", u.Model);
    b.WriteInteger(section, "RomVersion", u.RomVersion);
    b.WriteBool(section, "IsCorvane", u.IsCorvane);
    if (order == UnitKeyOrder::Close)
        b.WriteString(section, "StoreName", u.StoreName);
    // Written empty rather than skipped, so a value left from another source in the same section
    // is blanked.
    b.WriteString(section, "CorvaneLocation", u.IsCorvane ? u.CorvaneLocation : std::string());
    b.WriteString(section, "MachineID", !u.IsCorvane && u.IsKestrel ? u.MachineID : std::string());
    // The unit's terminal, always named, so that a section written over keeps none of an older
    // terminal's keys.
    b.WriteString(section, "Terminal", u.Terminal.empty() ? std::string("Standard") : u.Terminal);
    b.WriteBool(section, "CodeId", u.CodeId);
}

void SettingsWriter::ReplaceUnits(const std::vector<tTellmarkUnit>& units) {
    std::vector<std::string> unitSections;
    // Section names come from the file as it is now, not from the batch, so a unit section queued
    // earlier in this batch is not among them.
    for (std::string& section : file_.ReadSections()) {
        if (IsUnitSection(section))
            unitSections.push_back(std::move(section));
    }
    EraseSections(unitSections);
    for (const tTellmarkUnit& unit : units)
        Unit(unit, UnitKeyOrder::Close);
}

void SettingsWriter::EraseSections(const std::vector<std::string>& sections) {
    for (const std::string& section : sections)
        batch_.EraseSection(section);
}

void SettingsWriter::Commit() {
    // The batch is taken and batch_ is reset before the check, so the writer starts empty after a
    // throw from the check or from Apply.
    IniBatch batch = std::move(batch_);
    batch_ = IniBatch();
    // The check runs at commit time, not when the writes were gathered, so a file that became
    // unreadable in the meantime is still refused.
    const SettingsFileStatus status = CheckSettingsFile(file_.Path());
    if (status.Unreadable())
        throw UnreadableSettingsError(status);
    file_.Apply(batch);
}

}  // namespace tellmark
