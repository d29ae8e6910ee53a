// tqwfind-cli: the command-line front end. It runs the same main window and main form as
// the desktop program, on the headless display, and plays the user who fills them in.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cli/catalogs.h"
#include "app/cli/codepage.h"
#include "app/cli/drives.h"
#include "app/cli/interest.h"
#include "app/cli/notes.h"
#include "app/cli/options.h"
#include "app/cli/output.h"
#include "app/cli/text.h"
#include "app/cli/user.h"
#include "platform/dos/catalog.h"
#include "platform/dos/dos.h"
#include "platform/dos/zipnames.h"
#include "search/search.h"

namespace {

// Exit status, as grep's.
constexpr int kStatusFound = 0;
constexpr int kStatusNothingFound = 1;
// Also the status of a run that found lines but met an error on the way.
constexpr int kStatusTrouble = 2;
constexpr int kStatusInterrupted = 130;

// The handler writes this, so it has the type that the language lets a signal handler store to.
volatile std::sig_atomic_t gInterrupts = 0;

// The first Ctrl+C is the Cancel command; a second one ends the process at once.
extern "C" void OnInterrupt(int signalNumber) {
    // SIGINT is blocked while its handler runs, so the raised signal stays pending and ends the
    // process by the default action once the handler returns.
    if (gInterrupts != 0) {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    gInterrupts = 1;
    cli::RequestCancel();
}

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a blocked write of found lines goes on after Ctrl+C
    if (!cli::IgnoredFromStart(SIGINT)) {
        sigaction(SIGINT, &action, nullptr);
    }
}

// FIXME: the DOS layer's observers are plain functions with no context, so the run they
// report to is reached through this pointer while it is under way (ObservedRun).
cli::RunState* gObservedRun = nullptr;

// The run that the DOS layer's observers report to, for as long as this lives.
class ObservedRun {
  public:
    explicit ObservedRun(cli::RunState& run) { gObservedRun = &run; }
    ~ObservedRun() { gObservedRun = nullptr; }
    ObservedRun(const ObservedRun&) = delete;
    ObservedRun& operator=(const ObservedRun&) = delete;
};

void OnRefusal(plat::dos::Refused /*what*/, const char* hostPath, int error) {
    if (gObservedRun != nullptr) {
        cli::SayRefusal(*gObservedRun, hostPath, error);
    }
}

void OnLeftOut(plat::dos::LeftOut why, const char* hostFolder) {
    if (gObservedRun != nullptr) {
        cli::SayLeftOut(*gObservedRun,
                        why == plat::dos::LeftOut::NoAlias ? cli::LeftOutWhy::NoAlias
                                                           : cli::LeftOutWhy::PathTooLong,
                        hostFolder);
    }
}

int StatusOf(cli::Outcome outcome, const cli::RunState& run) {
    switch (outcome) {
    case cli::Outcome::Found:
        return cli::ErrorsSeen(run) ? kStatusTrouble : kStatusFound;
    case cli::Outcome::NothingFound:
        return cli::ErrorsSeen(run) ? kStatusTrouble : kStatusNothingFound;
    case cli::Outcome::Interrupted:
        return kStatusInterrupted;
    case cli::Outcome::Refused:
    case cli::Outcome::Failed:
        break;
    }
    return kStatusTrouble;
}

// The code page of --codepage, else of TQWFIND_CODEPAGE, else 1252.
bool ChooseCodePage(const cli::Options& options, std::string& error) {
    const char* fromEnvironment = std::getenv("TQWFIND_CODEPAGE");
    const bool given = !options.codePage.empty();
    const std::string name = given ? options.codePage
                             : fromEnvironment != nullptr && fromEnvironment[0] != '\0'
                                 ? fromEnvironment
                                 : "1252";
    if (cli::ChooseCodePage(name, error)) {
        return true;
    }
    error = (given ? "--codepage: " : "TQWFIND_CODEPAGE: ") + error;
    return false;
}

int UsageError(const std::string& error) {
    std::fprintf(stderr, "tqwfind-cli: %s\nTry 'tqwfind-cli --help'.\n", error.c_str());
    return kStatusTrouble;
}

// SpecNotes needs both the converted SPEC and allMapped, so the conversion must come before the
// notes.
cli::Plan PlanOf(const cli::Options& options, const cli::DrivePlan& drives) {
    cli::Plan plan;
    plan.driveLetters = drives.selected;
    plan.archives = options.archives;
    bool allMapped = true;
    plan.spec = cli::AnsiFromUtf8(options.spec, allMapped);
    plan.form = options.form;
    plan.notes = cli::SpecNotes(options.spec, plan.spec, allMapped);
    return plan;
}

// Standard output sent to /dev/null while it lives: a cataloguing walk's found lines go
// nowhere (the counts and messages still go to standard error).
class QuietStdout {
  public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
    ~QuietStdout() {
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

  private:
    int saved_;
};

constexpr char kCatalogLetter = 'C';

// --catalog: walks the volume once as drive C: with every archive kind, recording what the
// walk lists and the readers read, and writes the catalog only when the walk ran to its end:
// a cancelled or failed one leaves the old catalog as it was.
int MakeCatalog(const cli::Options& options) {
    plat::dos::SetDriveTable({{kCatalogLetter, options.catalogSource}});
    cli::CatalogTarget target;
    std::string error;
    if (!cli::PrepareCatalog(options, kCatalogLetter, target, error)) {
        std::fprintf(stderr, "tqwfind-cli: %s\n", error.c_str());
        return kStatusTrouble;
    }
    plat::dos::SetFindDetail(plat::dos::FindDetail::NamesOnly);
    CatchInterrupts();
    plat::dos::ObserveRefusals(OnRefusal);
    cli::Plan plan;
    plan.driveLetters = {kCatalogLetter};
    plan.archives = cli::kAllKinds;
    plan.spec = "*.*";
    cli::WatchArchivesForRecording();
    // The catalog made before, if any: its unchanged folders are not listed again nor its
    // unchanged archives read again. Workers reading ahead would list and read them all, so
    // they are off then, unless TQWFIND_READAHEAD says otherwise.
    // A volume with nothing changed at all is not walked: the catalog is written again as it is.
    const bool previous = plat::dos::BeginRecording(kCatalogLetter, target.file);
    if (previous) {
        setenv("TQWFIND_READAHEAD", "off", 0);
    }
    plat::dos::UnchangedVolume unchanged;
    const bool asIs =
        previous && plat::dos::TakePreviousIfUnchanged(options.catalogSource, unchanged);
    cli::Outcome outcome = cli::Outcome::Failed;
    if (asIs) { // a Ctrl+C while the volume was looked at cancels as it would a walk
        outcome = gInterrupts != 0 ? cli::Outcome::Interrupted : cli::Outcome::Found;
    }
    bool errorsSeen = false; // in any walk made
    const auto walk = [&] {
        cli::Output output(false);
        cli::RunState run(plan, output);
        const ObservedRun observed(run);
        const QuietStdout quiet;
        outcome = cli::RunAsUser(run);
        output.finish();
        errorsSeen = errorsSeen || cli::ErrorsSeen(run);
    };
    if (!asIs) {
        walk();
    }
    if (!asIs && (outcome == cli::Outcome::Found || outcome == cli::Outcome::NothingFound)) {
        if (plat::dos::RecordingNeedsFullWalk()) {
            plat::dos::BeginRecording(kCatalogLetter); // every folder listed, every archive read
            walk();
        }
    }
    if (outcome != cli::Outcome::Found && outcome != cli::Outcome::NothingFound) {
        plat::dos::DropRecording();
        std::fprintf(stderr, "tqwfind-cli: %s; the catalog of %s is left as it was\n",
                     outcome == cli::Outcome::Interrupted ? "cancelled" : "the walk did not end",
                     target.label.c_str());
        return outcome == cli::Outcome::Interrupted ? kStatusInterrupted : kStatusTrouble;
    }
    const plat::dos::RecordingCounts counts = plat::dos::CurrentRecordingCounts();
    std::string why;
    std::string imageWhy;
    const plat::dos::RecordedVolume volume{
        target.label, options.catalogSource,
        plat::dos::IsDriveImage(options.catalogSource, imageWhy),
        asIs ? unchanged.entries : static_cast<std::uint64_t>(lFound),
        asIs ? unchanged.members : static_cast<std::uint64_t>(lArchiveFound)};
    if (!plat::dos::WriteRecording(target.file, volume, why)) {
        std::fprintf(stderr,
                     "tqwfind-cli: cannot write the catalog %s: %s; the old one is left "
                     "as it was\n",
                     cli::Shown(target.file, cli::Source::Host).c_str(), why.c_str());
        return kStatusTrouble;
    }
    std::fprintf(stderr,
                 "tqwfind-cli: catalogued %s: %ld files, %ld members; %ld archives read, %ld "
                 "unchanged ones not read again; %ld folders listed, %ld unchanged ones not "
                 "listed again\n",
                 target.label.c_str(), static_cast<long>(volume.entries),
                 static_cast<long>(volume.members), counts.archivesRead, counts.archivesReused,
                 counts.foldersListed, counts.foldersReused);
    return errorsSeen ? kStatusTrouble : kStatusFound;
}

} // namespace

int main(int argc, char** argv) {
    cli::Options options;
    std::string error;
    if (!cli::ParseOptions(argc, argv, options, error)) {
        return UsageError(error);
    }
    if (options.action == cli::Action::Help) {
        std::fputs(cli::kUsage, stdout);
        return kStatusFound;
    }
    if (options.action == cli::Action::Version) {
        std::fputs(cli::kVersion, stdout);
        return kStatusFound;
    }
    if (options.action == cli::Action::Catalog) {
        return MakeCatalog(options);
    }
    if (options.action == cli::Action::ListCatalogs) {
        return cli::ShowCatalogs();
    }
    if (options.action == cli::Action::Forget) {
        return cli::ForgetCatalog(options.label);
    }

    if (!ChooseCodePage(options, error)) {
        return UsageError(error);
    }
    if (cli::NeedsDriveTable(options)) {
        plat::dos::LoadDriveTable();
    }
    cli::DrivePlan drives;
    if (!cli::PlanDrives(options, plat::dos::DriveTable(), drives, error)) {
        return UsageError(error);
    }
    if (options.zipNames) {
        plat::dos::SetZipNames(*options.zipNames);
    } else if (!plat::dos::LoadZipNames(error)) {
        return UsageError(error);
    }
    plat::dos::SetDriveTable(drives.table);
    plat::dos::SetFindDetail(plat::dos::FindDetail::NamesOnly);

    cli::Output output(options.print0);
    CatchInterrupts();
    cli::FlushOnTerminate(output);
    plat::dos::ObserveRefusals(OnRefusal);
    plat::dos::ObserveLeftOut(OnLeftOut);
    cli::TellRunInterest();
    const cli::Plan plan = PlanOf(options, drives);
    cli::RunState run(plan, output);
    const ObservedRun observed(run);
    const cli::Outcome outcome = cli::RunAsUser(run);
    output.counts(static_cast<long>(lFound), static_cast<long>(lArchiveFound),
                  outcome == cli::Outcome::Interrupted);
    return StatusOf(outcome, run);
}
