// The built-in English catalogue and the numbers of its phrases. The numbers
// are the keys of the language files, so they never change.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace parvello::localisation {

class PhraseTable;

// The maker's web site as the program names it (the Help menu's home-page
// item, the About dialog's link).
inline constexpr char kSiteName[] = "Parvello.org";

enum Phrase : int32_t {
  // Status line and message boxes.
  phCompareWith = 1,
  phOperationAborted = 2,
  phOperationCompleted = 3,
  phFilesWereDeleted = 4,
  phSelectFileFirst = 5,
  phDeleteFile = 6,
  phFilesWereFound = 7,
  phListIsEmpty = 8,
  phConfirmDeleteGroup = 9,
  phUniqueFileWarning = 10,
  phSelectFilesToDelete = 11,
  phSelectFilesToSave = 12,
  phSpecifyPlaces = 13,
  phConfirmStopSearch = 14,
  phConfirmStopDeletion = 15,
  phConfirmReplaceList = 16,
  phSettingsUnreadable = 17,
  phSettingsNotSaved = 18,
  // Main window.
  phFileMaskLabel = 50,
  phStartSearchButton = 51,
  phAddPlace = 52,
  phFilesGroup = 53,
  phSaveToListButton = 54,
  phDeleteFilesButton = 55,
  phRemovePlace = 56,
  phChangePlace = 57,
  phTextFilesFilter = 58,
  phMenuFile = 59,
  phMenuProperties = 60,
  phMenuView = 61,
  phMenuLaunch = 62,
  phMenuExit = 63,
  phMenuParameters = 64,
  phMenuFileMask = 65,
  phMenuImageFiles = 66,
  phMenuVideoFiles = 67,
  phMenuMusicalFiles = 68,
  phMenuDocuments = 69,
  phMenuCompressedFiles = 70,
  phMenuAnyFiles = 71,
  phMenuLanguages = 72,
  phMenuOperations = 73,
  phMenuStartSearch = 74,
  phMenuDeleteFiles = 75,
  phMenuSaveToList = 76,
  phMenuMark = 77,
  phMenuSelectAll = 78,
  phMenuUnselectAll = 79,
  phMenuInvertSelection = 80,
  phMenuSelectDuplicates = 81,
  phMenuSelectSameName = 82,
  phMenuHelp = 83,
  phMenuHomePage = 84,
  phMenuFeedback = 85,
  phMenuAbout = 86,
  phColumnName = 87,
  phColumnDate = 88,
  phColumnSize = 89,
  phColumnCrc = 90,
  phColumnLocation = 91,
  // Information dialog.
  phInfoCaption = 100,
  phInfoHeading = 101,
  phInfoOk = 102,
  // About dialog.
  phAboutSupport = 150,
  phAboutContact = 151,
  phAboutOk = 152,
  // The window's own texts that came after the first catalogue.
  phLaunchFailed = 200,
  phPropertiesTitle = 201,
  phPropertiesName = 202,
  phPropertiesFolder = 203,
  phPropertiesError = 204,
  phPropertiesSize = 205,
  phPropertiesBytes = 206,
  phPropertiesModified = 207,
  phPropertiesPermissions = 208,
  phPropertiesOwner = 209,
  phContextOpen = 210,
  phContextOpenFolder = 211,
  phContextCopyPath = 212,
  phContextProperties = 213,
  phChangedSinceSearch = 214,
  phKeptCopyChanged = 215,
  phAboutTitle = 216,
  phMenuContents = 217,
  // Safe removal: the trash, protected places, keep-rules. Two texts take
  // the count and the total size, as the Size column shows it.
  phMoveToTrashButton = 250,
  phMenuMoveToTrash = 251,
  phConfirmMoveToTrash = 252,        // "%d", "%s"
  phConfirmDeletePermanently = 253,  // "%d", "%s"
  phMenuProtectPlace = 254,
  phProtectedPlace = 255,  // the places panel's accessible description of a protected place
  phMenuSelectAllButNewest = 256,
  phMenuSelectAllButOldest = 257,
  phMenuSelectAllButShortestPath = 258,
  // Reasons the failures dialog gives for files not removed.
  phReasonInProtectedPlace = 260,
  phReasonNoKeptCopy = 261,
  phReasonOtherDevice = 262,
  phReasonAlreadyLinked = 263,
  phReasonNoTrash = 264,
  phReasonTrashNotUsable = 265,
  phReasonTrashOnOtherDevice = 266,
  // The window's trash and hard links: the Operations item, its question,
  // the status after a run and while it runs.
  phMenuReplaceByHardLinks = 267,
  phConfirmReplaceByLinks = 268,  // "%d", "%s"
  phFilesWereTrashed = 269,
  phFilesWereLinked = 270,
  phTrashFile = 271,
  phLinkFile = 272,
  // Search scope, progress and stop (the search options dialog, the status).
  phSearchStopped = 300,
  phGroupsCanBeFreed = 301,
  phFilesMarked = 302,
  phSearchOptionsMenu = 303,
  phSearchOptionsCaption = 304,
  phExcludeFolders = 305,
  phExcludeNames = 306,
  phMinimumSize = 307,
  phMaximumSize = 308,
  phLeaveOutEmpty = 309,
  phBadSize = 310,
  phMinAboveMax = 311,
  phStop = 312,
  phExcludeFolderInside = 313,
  phListingProgress = 314,
  phSearchOptionsOk = 315,
  phSearchOptionsCancel = 316,
  phRemoveExclusion = 317,
  phAddExclusion = 318,
  phSecondsLeft = 319,
  phMinutesLeft = 320,
  phComparisonProgress = 321,
  phMenuPreview = 322,
  phExcludedEntry = 323,
  phPreviewFileInfo = 324,
  phPreviewNotShown = 325,
  phOrderBySpaceToFree = 326,
  // Help window.
  phHelpCaption = 350,
  phHelpNotShown = 351,
};

struct CatalogueEntry {
  Phrase number;
  std::string_view english;  // as stored, before "&nbsp;" becomes a blank
};

// The whole catalogue in ascending order of number.
std::span<const CatalogueEntry> DefaultPhrases();

// Switches ConvertNbsp on, then stores the catalogue into the built-in layer
// of `table`, in ascending order of number.
void LoadDefaultPhrases(PhraseTable& table);
// LoadDefaultPhrases(Translator()): once, before any language file is loaded.
void LoadDefaultPhrases();

}  // namespace parvello::localisation
