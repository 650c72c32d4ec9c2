/*
 * Runs the client's start-up as a fixed table of 32 member steps, in order, and stops at the first
 * step that returns false. Each step fills or checks part of the application object: the OS
 * version and program folder, the single-instance guard, libraries, configuration and language,
 * working folders and record stores, local files, login, reference data, the main window, devices
 * and server caches. A step that stops start-up returns End with its 1-based position, which is
 * kept in endedAt_; most of these show a message first. Long loads run through WaitForWork so the
 * window keeps painting, and the operating-system queries sit in small helpers at the end.
 */
#include "shell/StartUp.h"

#include "platform/Signals.h"

#include <openssl/ssl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "office/OfficeSuite.h"
#include "platform/MessageBox.h"
#include "platform/QtDispatcher.h"
#include "platform/QtMessageBox.h"
#include "platform/QtWaitForWork.h"
#include "refdata/AddressLibrary.h"
#include "refdata/FolderCleaner.h"
#include "refdata/PlaceDictionary.h"
#include "refdata/RecordStores.h"
#include "shell/AppSettings.h"
#include "shell/BrantleClientApp.h"
#include "shell/SingleInstance.h"

namespace fs = std::filesystem;

namespace {

// Said when the service kinds could not be read at start-up.
constexpr int kServiceKindsUnreadText = 20975;

// Tests whether a folder exists, creating it when it does not.
bool EnsureFolder(const std::string& path) {
  // The error_code overloads report failure instead of throwing. create_directory makes one level
  // only, so a folder's parent must already exist.
  std::error_code error;
  if (fs::is_directory(path, error)) return true;
  fs::create_directory(path, error);
  return fs::is_directory(path, error);
}

}  // namespace

const std::vector<std::string>& CStartUpSequence::WorkingFolders() {
  // Parents come before their children, as EnsureFolder needs: "DATA_TEMP" before
  // "DATA_TEMP/CAPPIC".
  static const std::vector<std::string> folders = {"DATA", "DATA_SYS", "DATA_TEMP",
                                                   "DATA_TEMP/CAPPIC", "DATA_GDPIC"};
  return folders;
}

CStartUpSequence::CStartUpSequence(CBrantleClientApp& app, std::vector<std::string> arguments)
    : app_(app), arguments_(std::move(arguments)) {}

CStartUpSequence::~CStartUpSequence() = default;

// 33 is above the table's 32 steps, so the whole table runs.
bool CStartUpSequence::Run() { return RunThrough(33); }

// Runs the first lastStep steps, or all of them when lastStep is larger. RunThrough(3) runs
// CheckOsVersion, FindProgramFolder and PrepareLogFolder; a lastStep of 0 or less runs none and
// returns true.
bool CStartUpSequence::RunThrough(int lastStep) {
  using Step = bool (CStartUpSequence::*)();
  // The numbers the steps pass to End are their 1-based positions in this table, so moving a step
  // means renumbering its End calls.
  static constexpr Step steps[] = {
      &CStartUpSequence::CheckOsVersion,        &CStartUpSequence::FindProgramFolder,
      &CStartUpSequence::PrepareLogFolder,      &CStartUpSequence::ClaimSingleInstance,
      &CStartUpSequence::KeepLocale,            &CStartUpSequence::StartCom,
      &CStartUpSequence::StartNetwork,          &CStartUpSequence::ReadConfiguration,
      &CStartUpSequence::LoadLanguage,          &CStartUpSequence::MakeWorkingFolders,
      &CStartUpSequence::CheckFreeSpace,        &CStartUpSequence::OpenRecordStores,
      &CStartUpSequence::FetchClipboardCaption, &CStartUpSequence::ReadScreenSize,
      &CStartUpSequence::PreparePlaceDictionary, &CStartUpSequence::LoadAddressLibrary,
      &CStartUpSequence::OpenProfile,           &CStartUpSequence::AllocateWebBuffer,
      &CStartUpSequence::BuildPrintFields,      &CStartUpSequence::Login,
      &CStartUpSequence::LoadReferenceData,     &CStartUpSequence::CreateMainWindow,
      &CStartUpSequence::LocalizeMenu,          &CStartUpSequence::ShowMainWindow,
      &CStartUpSequence::CaptionAndPrompts,     &CStartUpSequence::DevicesAndPrinting,
      &CStartUpSequence::RefreshCaches,         &CStartUpSequence::LoadAirlines,
      &CStartUpSequence::KeepListHolder,        &CStartUpSequence::SetMessageFilter,
      &CStartUpSequence::ZonesAndCourierMessages, &CStartUpSequence::ProbeSpreadsheets,
  };
  int count = static_cast<int>(std::size(steps));
  for (int i = 0; i < count && i < lastStep; ++i) {
    if (!(this->*steps[i])()) return false;
  }
  return true;
}

// Returning false lets a step write return End(n), which records where start-up stopped and halts
// the loop.
bool CStartUpSequence::End(int step) {
  endedAt_ = step;
  return false;
}

bool CStartUpSequence::Message(const std::u16string& text) {
  platform::ShowMessageBox(text, {}, platform::kMbOk);
  return false;
}

// ---- 1 to 9: system, folder, instance, libraries, configuration, language ----

bool CStartUpSequence::CheckOsVersion() {
  OsVersionInfo version = ReadOsVersion();
  // Below major 5 the message is shown, but the step still returns true and start-up goes on.
  if (version.major < 5) {
    Message(u"Operating system version is too low!\r\nNeeds 2000/XP or later...");
  }
  // Each part after the major keeps only its last digit. A release of "6.1.20-x" gives major 6,
  // minor 1 and patch 20, and with build 0 the code is 6000 + 100 + 0 + 0 = 6100.
  app_.osVersionCode = static_cast<uint16_t>((version.major % 100) * 1000 + (version.minor % 10) * 100 +
                                             (version.patch % 10) * 10 + version.build % 10);
  app_.osMajorAtLeast5 = version.major >= 5;
  return true;
}

bool CStartUpSequence::FindProgramFolder() {
  // A folder given on the command line wins over the environment variable, which wins over the
  // executable's own folder.
  std::optional<std::string> environment = EnvironmentFolder();
  std::optional<std::string> executable = ExecutablePath();
  std::string folder = ProgramFolderFrom(arguments_, environment ? environment->c_str() : nullptr,
                                         executable.value_or(std::string()));
  if (folder.empty()) {
    Message(u"System path search failed!");
    return End(2);
  }
  // The folder is stored first because the office profile and the postcode book below are found
  // through ProgramFolder().
  app_.SetProgramFolder(folder);
  // Each client has its own office suite: clients of one build started in
  // two program folders never hand their documents to each other's suite.
  office::SetOfficeProfileFolder(app_.ProgramFolder() + office::kOfficeProfileFolder);
  // The settings defaults load the Japan postcode book from the program
  // folder; here it is known.
  app_.LoadJapanPostcodeBook();
  return true;
}

std::string CStartUpSequence::ProgramFolderFrom(const std::vector<std::string>& arguments,
                                                const char* environmentValue,
                                                const std::string& executablePath) {
  std::string folder;
  // A later --program-folder overrides an earlier one. The spaced form needs a following argument,
  // so a flag in last position is ignored; 17 is the length of "--program-folder=".
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--program-folder" && i + 1 < arguments.size()) {
      folder = arguments[i + 1];
    } else if (a.rfind("--program-folder=", 0) == 0) {
      folder = a.substr(17);
    }
  }
  // An empty environment value counts as unset.
  if (folder.empty() && environmentValue && *environmentValue) folder = environmentValue;
  if (folder.empty()) {
    size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos) return {};
    // "/usr/bin/app" gives "/usr/bin/". A path with no slash gives no folder, and start-up ends at
    // step 2.
    folder = executablePath.substr(0, slash + 1);
  }
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error);
  if (error) return {};
  // A relative folder is made absolute against the working directory and normalized: "a/../b" run
  // from "/opt" becomes "/opt/b", then "/opt/b/" once the slash is added below. The result always
  // ends in one slash, so callers append file names directly.
  folder = absolute.lexically_normal().string();
  if (folder.empty()) return {};
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

bool CStartUpSequence::PrepareLogFolder() {
  // The folder is made when missing; its old files go when the process ends.
  LogFolderCleaner().SetFolder(app_.ProgramFolder(), "LOG_ZIZ", true);
  return true;
}

bool CStartUpSequence::ClaimSingleInstance() {
  // The digest comes from the program folder, so clients run from different folders do not block
  // each other.
  app_.instanceDigest = InstanceDigest(app_.ProgramFolder());
  app_.instanceMarker = InstanceMarker(app_.instanceDigest);
  auto guard = std::make_unique<CSingleInstanceGuard>(
      app_.instanceDigest, app_.instanceMarker, QString::fromStdString(InstanceFolder()));
  // When another instance holds the claim, that instance is asked to show its window and this
  // start-up stops at step 4 without a message.
  if (!guard->Claim()) {
    guard->AskRunningInstanceToShow();
    return End(4);
  }
  CBrantleClientApp* app = &app_;
  // A show request can arrive before step 22 makes the window, so both the hook and the window are
  // checked. The lambda holds a pointer to app_, which owns the guard.
  guard->onShowRequest = [app] {
    if (app->hooks.showMainWindow && app->mainWindow) app->hooks.showMainWindow(*app);
  };
  app_.SetInstanceGuard(std::move(guard));
  return true;
}

bool CStartUpSequence::KeepLocale() {
  app_.localeName = QLocale::system().name().toStdString();
  return true;
}

bool CStartUpSequence::StartCom() {
  if (!StartComLibrary()) {
    Message(u"Init COM failed.");
    return End(6);
  }
  return true;
}

bool CStartUpSequence::StartNetwork() {
  if (!StartNetworkLibraries()) {
    Message(u"Init Network failed.");
    return End(7);
  }
  app_.SetNetworkStarted(true);
  return true;
}

bool CStartUpSequence::ReadConfiguration() {
  if (app_.Link().Init(app_.ProgramFolder()) == 0) {
    Message(u"Initializing file: ZizTolvane.ini Error!");
    return End(8);
  }
  return true;
}

bool CStartUpSequence::LoadLanguage() {
  const std::string& code = app_.Link().languageCode;
  if (!app_.Language().Load(app_.ProgramFolder(), code)) {
    std::u16string text = u"Initializing file: Tolvane_%s.txt Error!";
    // The placeholder takes the language code from the configuration read in step 8.
    ReplaceAllW(text, u"%s", app_.Link().languageCodeW);
    Message(text);
    return End(9);
  }
  // The message boxes' buttons speak the screen's language.
  platform::UseQtTexts(app_.Language().ShowsFirstTexts());
  return true;
}

// ---- 10 to 19: folders, disk space, stores and local services ----

bool CStartUpSequence::MakeWorkingFolders() {
  const std::string& root = app_.ProgramFolder();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char month[32];
  char day[8];
  // The month folder is named by the year followed by the zero-padded month, and the day folder
  // inside it by the zero-padded day of the month; both are computed once, at start-up.
  std::snprintf(month, sizeof month, "%d%02d", local.tm_year + 1900, local.tm_mon + 1);
  std::snprintf(day, sizeof day, "%02d", local.tm_mday);
  app_.monthPictureFolder = root + "DATA_GDPIC/" + month;
  app_.dayPictureFolder = app_.monthPictureFolder + "/" + day;

  // The order puts each parent before its child: the month folder before its day folder, and
  // DATA_PIC before DATA_PIC/Zur. The first folder that cannot be made ends start-up at step 10.
  std::vector<std::string> folders;
  for (const std::string& name : WorkingFolders()) folders.push_back(root + name);
  folders.push_back(app_.monthPictureFolder);
  folders.push_back(app_.dayPictureFolder);
  for (const char* name : {"DATA_MODEL", "DATA_PIC", "DATA_PIC/Zur"}) folders.push_back(root + name);
  for (const std::string& folder : folders) {
    if (!EnsureFolder(folder)) {
      Message(app_.Language().Text(20017));
      return End(10);
    }
  }
  return true;
}

bool CStartUpSequence::CheckFreeSpace() {
  // FreeBytes gives 0 when the folder cannot be queried, so that case also ends start-up at step
  // 11.
  if (FreeBytes(app_.ProgramFolder()) < kMinimumFreeBytes) {
    Message(app_.Language().Text(20018));
    return End(11);
  }
  return true;
}

bool CStartUpSequence::OpenRecordStores() {
  const std::string& root = app_.ProgramFolder();
  app_.Directory().Load(root + "DATA/rsdata.dat");
  bool open = app_.Directory().IsOpen();
  // Each store is opened only when all those before it opened, and any failure gives the same
  // message.
  if (open) {
    app_.InputRecords().Open(fs::path(root + "DATA/recinput.dat"));
    open = app_.InputRecords().IsOpen();
  }
  if (open) {
    app_.GoodsLines().Open(fs::path(root + "DATA/recgoods.dat"));
    open = app_.GoodsLines().IsOpen();
  }
  if (open) {
    app_.PieceWeights().Open(fs::path(root + "DATA/recweight.dat"));
    open = app_.PieceWeights().IsOpen();
  }
  if (!open) {
    Message(app_.Language().Text(20019));
    return End(12);
  }
  return true;
}

bool CStartUpSequence::FetchClipboardCaption() {
  app_.ClipboardCaption();
  return true;
}

bool CStartUpSequence::ReadScreenSize() {
  auto [width, height] = ScreenPixels();
  app_.screenWidth = width;
  // Only the height has a floor: 1366 by 600 becomes 1366 by 768, and no screen gives 0 by 768.
  app_.screenHeight = height < 768 ? 768 : height;
  return true;
}

// The place dictionary and the address library are read from disk (the
// library is several megabytes) while the window keeps painting.  A file
// that is there but damaged is named in a message; start-up goes on without
// it.
bool CStartUpSequence::PreparePlaceDictionary() {
  platform::WaitForWork([this] { app_.InitPlaceDictionary(); });
  // An empty load error shows nothing, because ReportRefusedFile returns early on it.
  ReportRefusedFile(21100, CPlaceDictionary::FileName(app_.PlaceDictionary().variant),
                    app_.PlaceDictionary().LoadError());
  return true;
}

bool CStartUpSequence::LoadAddressLibrary() {
  platform::WaitForWork([this] { app_.LoadAddressLibrary(); });
  ReportRefusedFile(21101, std::string(CAddressLibrary::kFileName), app_.AddressLibrary().LoadError());
  return true;
}

void CStartUpSequence::ReportRefusedFile(int32_t textId, const std::string& file,
                                         const std::string& reason) {
  // %1 takes the file name and %2 the reason, both converted from GBK.
  if (reason.empty()) return;
  std::u16string text = app_.Language().Text(textId);
  ReplaceAllW(text, u"%1", WideFromGbk(file));
  ReplaceAllW(text, u"%2", WideFromGbk(reason));
  Message(text);
}

bool CStartUpSequence::OpenProfile() {
  auto profile = std::make_unique<QSettings>(
      QString::fromStdString(app_.ProgramFolder() + "BrantleClient.ini"), QSettings::IniFormat);
  // Every later read and write through this profile falls under that group.
  profile->beginGroup(QStringLiteral("Local AppWizard-Generated Applications"));
  app_.SetProfile(std::move(profile));
  return true;
}

bool CStartUpSequence::AllocateWebBuffer() {
  if (!ReserveWebBuffer()) {
    Message(app_.Language().Text(20020));
    return End(18);
  }
  return true;
}

bool CStartUpSequence::BuildPrintFields() {
  app_.BuildPrintFields();
  return true;
}

// ---- 20 to 25: login, reference data, main window ----

bool CStartUpSequence::Login() {
  // A failed login stops start-up at step 20 only when the settings require login; otherwise
  // start-up goes on without it.
  if (!app_.RunLogin(1) && app_.Settings().loginRequired) return End(20);
  return true;
}

bool CStartUpSequence::LoadReferenceData() {
  app_.LoadDictionaries();
  app_.LoadUserEnvironment();
  // Without its kinds the desk takes no waybill: a failed read is said, and
  // start-up goes on (a desk not logged in reads nothing from the server).
  if (!app_.LoadServiceKinds() && app_.Link().LoggedIn())
    Message(app_.Language().Text(kServiceKindsUnreadText));
  app_.LoadDefaultTemplates();
  app_.BuildColumnCatalog();
  app_.LoadBagDefaults();
  app_.LoadStaff();
  return true;
}

bool CStartUpSequence::CreateMainWindow() {
  // A missing hook ends start-up in the same way as a hook that fails.
  if (!app_.hooks.createMainWindow || !app_.hooks.createMainWindow(app_)) return End(22);
  return true;
}

bool CStartUpSequence::LocalizeMenu() {
  app_.LocalizeMenu();
  return true;
}

bool CStartUpSequence::ShowMainWindow() {
  // Without a hook the window is not shown here.
  if (app_.hooks.showMainWindow) app_.hooks.showMainWindow(app_);
  return true;
}

bool CStartUpSequence::CaptionAndPrompts() {
  app_.UpdateCaption();
  app_.LoadPrompts();
  return true;
}

// ---- 26 to 32: devices, caches and the rest ----

bool CStartUpSequence::DevicesAndPrinting() {
  app_.LoadScaleSettings();
  app_.LoadPrinterAssignments();
  app_.LoadSoundResources();
  return true;
}

// The loads from here on ask the server while the main window is up: they
// run through WaitForWork so that it keeps painting.  Nothing in the window
// reads what they fill before they are done: it takes no input meanwhile.

bool CStartUpSequence::RefreshCaches() {
  platform::WaitForWork([this] {
    app_.RefreshClientList();
    app_.RefreshDestinations();
  });
  return true;
}

bool CStartUpSequence::LoadAirlines() {
  platform::WaitForWork([this] { app_.LoadAirlines(); });
  return true;
}

// These two steps do nothing beyond holding their places in the table.
bool CStartUpSequence::KeepListHolder() { return true; }

bool CStartUpSequence::SetMessageFilter() { return true; }

bool CStartUpSequence::ZonesAndCourierMessages() {
  platform::WaitForWork([this] {
    app_.LoadZoneFiles();
    app_.LoadWeChatTemplates();
  });
  return true;
}

bool CStartUpSequence::ProbeSpreadsheets() {
  // The suite takes seconds to start; the program goes on meanwhile and the
  // file filter follows when the suite answers, on the user-interface thread.
  CBrantleClientApp* app = &app_;
  // The callback may run after the application is gone, so it captures the app pointer and a weak
  // lifetime token, and it writes the filter only while the token is alive.
  std::weak_ptr<const void> alive = app_.Lifetime();
  StartSpreadsheetSuite([app, alive](std::optional<bool> xlsx) {
    // No answer, or no xlsx support, leaves excelFileFilter unchanged.
    if (!xlsx || !*xlsx) return;
    auto widen = [app, alive] {
      if (!alive.expired()) app->excelFileFilter = u"Excel file (*.xls,*.xlsx)|*.xls;*.xlsx|";
    };
    // The suite may answer on another thread; in that case the filter is set by a task posted to
    // the user-interface thread.
    if (platform::IsUiThread())
      widen();
    else
      platform::PostToUiThread(widen);
  });
  return true;
}

// ---- the operating system ----

OsVersionInfo CStartUpSequence::ReadOsVersion() {
  OsVersionInfo version;
  utsname names{};
  // If uname fails, or the release string lacks numbers, the fields keep their OsVersionInfo
  // defaults.
  if (uname(&names) == 0) {
    std::sscanf(names.release, "%d.%d.%d", &version.major, &version.minor, &version.patch);
  }
  return version;
}

std::optional<std::string> CStartUpSequence::ExecutablePath() {
  std::string path(4096, '\0');
  // readlink adds no terminator, so one byte is left spare and the string is cut to the n bytes
  // read. A failure gives no path.
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return std::nullopt;
  path.resize(static_cast<size_t>(n));
  return path;
}

std::optional<std::string> CStartUpSequence::EnvironmentFolder() {
  if (const char* value = std::getenv("BRANTLE_PROGRAM_FOLDER")) return std::string(value);
  return std::nullopt;
}

uint64_t CStartUpSequence::FreeBytes(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return 0;
  // The count of blocks available to unprivileged users times the fragment size: 1000 blocks of
  // 4096 bytes give 4096000.
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

bool CStartUpSequence::StartComLibrary() { return true; }

bool CStartUpSequence::StartNetworkLibraries() {
  // Writing to a socket the peer has closed must give an error, not end the
  // program.
  if (!platform::IgnoreBrokenPipe()) return false;
  // OPENSSL_init_ssl returns 1 on success.
  return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr) == 1;
}

std::pair<int, int> CStartUpSequence::ScreenPixels() {
  // A plain QCoreApplication has no screens, so without a GUI application the size is 0 by 0.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect r = screen->geometry();
      return {r.width(), r.height()};
    }
  }
  return {0, 0};
}

void CStartUpSequence::StartSpreadsheetSuite(
    std::function<void(std::optional<bool> writesXlsx)> done) {
  // The suite started here stays running for the spreadsheet sessions of the
  // day (printing, export, import); it ends with the program.
  office::StartOfficeSuiteInBackground([done = std::move(done)](bool answers) {
    // A suite that does not answer gives nullopt; otherwise the result says whether the suite
    // writes .xlsx.
    if (!answers) {
      done(std::nullopt);
      return;
    }
    done(office::OfficeSuiteWritesXlsx());
  });
}

// A non-zero result from AllocWebBuffer means the buffer was reserved.
bool CStartUpSequence::ReserveWebBuffer() { return app_.AllocWebBuffer() != 0; }

std::string CStartUpSequence::InstanceFolder() { return {}; }
