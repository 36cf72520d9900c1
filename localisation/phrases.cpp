/*
 * Holds the English catalogue as a compile-time array and copies it into the built-in layer of a
 * phrase table. LoadDefaultPhrases first switches on the table's blank conversion and then stores
 * each row under its number; the version without an argument does this for the table that
 * Translator returns. Until it has run, that table has no English to fall back on and lookups
 * without a language text come back empty. DefaultPhrases gives the rows as written here, before
 * conversion.
 */
#include "localisation/phrases.h"

#include <array>
#include <cstddef>

#include "localisation/phrase_table.h"

namespace parvello::localisation {
namespace {

// A function cannot return a bare array, so Join returns one wrapped in this struct. N counts the
// closing NUL.
template <size_t N>
struct FixedText {
  char text[N];
};

// a + b at compile time, so the site is named in one place only.
template <size_t A, size_t B>
constexpr FixedText<A + B - 1> Join(const char (&a)[A], const char (&b)[B]) {
  // A and B each count a NUL and the result needs one, hence A + B - 1. Joining "ab" and "cd" (3
  // and 3) gives 5 characters: the first loop stops before the NUL of `a` and fills 0 and 1, the
  // second starts at A - 1 = 2, where that NUL would have been, and copies "cd" with its own NUL
  // to 2, 3 and 4.
  FixedText<A + B - 1> joined{};
  for (size_t i = 0; i + 1 < A; ++i) joined.text[i] = a[i];
  for (size_t i = 0; i < B; ++i) joined.text[A - 1 + i] = b[i];
  return joined;
}

// The catalogue row refers to this array's characters and does not own them, so it must be a
// constant with static storage and not a temporary. Join takes its lengths from the argument
// types, so kSiteName has to be a char array, not a pointer.
constexpr auto kHomePage = Join(kSiteName, " home page");

// The size is written out: an extra row does not compile until it is raised, while a size too
// large leaves blank entries at the end that LoadDefaultPhrases would pass on as well. Each number
// may occur once, as a later row would replace the earlier text. For a table of 3000 phrases the
// numbers must lie in 1..2999: from 3000 on they would land in the language layer, and
// RestoreDefaultPhrases does not carry over slot 0. "&nbsp;" marks a blank, so "&nbsp;bytes" is
// stored as " bytes"; a lone '&', as in "&Stop", is kept, and so are %d and %s.
constexpr std::array<CatalogueEntry, 135> kCatalogue{{
    {phCompareWith, "&nbsp;compare with&nbsp;"},
    {phOperationAborted, "Operation aborted!"},
    {phOperationCompleted, "Operation completed.&nbsp;"},
    {phFilesWereDeleted, "&nbsp;files were deleted!"},
    {phSelectFileFirst, "First of all you need to select a file!"},
    {phDeleteFile, "Delete file&nbsp;"},
    {phFilesWereFound, "&nbsp;files were found!"},
    {phListIsEmpty, "List of the files is empty"},
    {phConfirmDeleteGroup,
     "Do you really want to delete files of the whole group which are:&nbsp;"},
    {phUniqueFileWarning, "Please note that you will lost an unique file with all duplicates!"},
    {phSelectFilesToDelete, "Please select files for deleting them"},
    {phSelectFilesToSave, "Please select files for save them in the list"},
    {phSpecifyPlaces, "Please specify places for search in!"},
    {phConfirmStopSearch, "Do you really want to terminate search process?"},
    {phConfirmStopDeletion, "Do you really want to terminate an operation of deleting files?"},
    {phConfirmReplaceList, "A file of this name already exists. Do you want to replace it?"},
    {phSettingsUnreadable,
     "The settings file could not be read. The program starts with the default settings and "
     "will not save over the file when it closes."},
    {phSettingsNotSaved, "The settings were not saved."},
    {phFileMaskLabel, "File Mask:"},
    {phStartSearchButton, "&Start search"},
    {phAddPlace, "Add new place for search in.."},
    {phFilesGroup, "Files with the same content"},
    {phSaveToListButton, "Save to list"},
    {phDeleteFilesButton, "Delete files"},
    {phRemovePlace, "Remove from the list"},
    {phChangePlace, "Change directory..."},
    {phTextFilesFilter, "Text files|*.txt"},
    {phMenuFile, "File"},
    {phMenuProperties, "Properties.."},
    {phMenuView, "View"},
    {phMenuLaunch, "Launch.."},
    {phMenuExit, "Exit"},
    {phMenuParameters, "Parameters"},
    {phMenuFileMask, "File mask"},
    {phMenuImageFiles, "Image files"},
    {phMenuVideoFiles, "Video files"},
    {phMenuMusicalFiles, "Musical files"},
    {phMenuDocuments, "Documents"},
    {phMenuCompressedFiles, "Compressed files"},
    {phMenuAnyFiles, "Any files"},
    {phMenuLanguages, "Languages"},
    {phMenuOperations, "Operations"},
    {phMenuStartSearch, "Start search"},
    {phMenuDeleteFiles, "Delete files"},
    {phMenuSaveToList, "Save to list..."},
    {phMenuMark, "Mark"},
    {phMenuSelectAll, "Select all files"},
    {phMenuUnselectAll, "Unselect all files"},
    {phMenuInvertSelection, "Invert selection"},
    {phMenuSelectDuplicates, "Select duplicates only"},
    {phMenuSelectSameName, "Select duplicates with the same name"},
    {phMenuHelp, "Help"},
    {phMenuHomePage, kHomePage.text},
    {phMenuFeedback, "Feedback and Technical support"},
    {phMenuAbout, "About"},
    {phColumnName, "Name"},
    {phColumnDate, "Date of last modification"},
    {phColumnSize, "Size"},
    {phColumnCrc, "CRC"},
    {phColumnLocation, "Location"},
    {phInfoCaption, "Information"},
    {phInfoHeading, "These files can't be deleted due to some errors"},
    {phInfoOk, "&Ok"},
    {phAboutSupport, "FeedBack and Technical Support"},
    {phAboutContact, "Contact us..."},
    {phAboutOk, "&OK"},
    {phLaunchFailed, "The file could not be opened: no program to open it was started."},
    {phPropertiesTitle, "&nbsp;Properties"},
    {phPropertiesName, "Name:"},
    {phPropertiesFolder, "Folder:"},
    {phPropertiesError, "Error:"},
    {phPropertiesSize, "Size:"},
    {phPropertiesBytes, "&nbsp;bytes"},
    {phPropertiesModified, "Modified:"},
    {phPropertiesPermissions, "Permissions:"},
    {phPropertiesOwner, "Owner:"},
    {phContextOpen, "Open"},
    {phContextOpenFolder, "Open containing folder"},
    {phContextCopyPath, "Copy path"},
    {phContextProperties, "Properties"},
    {phChangedSinceSearch, "changed since the search"},
    {phKeptCopyChanged, "the copy to keep changed since the search"},
    {phAboutTitle, "About Parvello"},
    {phMenuContents, "Contents"},
    {phMoveToTrashButton, "Move to trash"},
    {phMenuMoveToTrash, "Move to trash"},
    {phConfirmMoveToTrash, "Move %d files (%s) to the trash?"},
    {phConfirmDeletePermanently, "Delete %d files (%s) permanently? This cannot be undone."},
    {phMenuProtectPlace, "Protect files in this place"},
    {phProtectedPlace, "protected"},
    {phMenuSelectAllButNewest, "Select all but the newest"},
    {phMenuSelectAllButOldest, "Select all but the oldest"},
    {phMenuSelectAllButShortestPath, "Select all but the one with the shortest path"},
    {phReasonInProtectedPlace, "it is in a protected place"},
    {phReasonNoKeptCopy, "no file of its group is kept to link to"},
    {phReasonOtherDevice, "it is on another file system than the kept copy"},
    {phReasonAlreadyLinked, "it is already a hard link to the kept copy"},
    {phReasonNoTrash, "no trash can be used on its file system"},
    {phReasonTrashNotUsable, "its trash folder is a link or not the user's"},
    {phReasonTrashOnOtherDevice, "its trash is on another file system"},
    {phMenuReplaceByHardLinks, "Replace by hard links"},
    {phConfirmReplaceByLinks, "Replace %d files (%s) by hard links to the copies kept?"},
    {phFilesWereTrashed, "&nbsp;files were moved to the trash!"},
    {phFilesWereLinked, "&nbsp;files were replaced by hard links!"},
    {phTrashFile, "Move to trash&nbsp;"},
    {phLinkFile, "Replace by a hard link&nbsp;"},
    {phSearchStopped, "Search stopped: %d groups so far"},
    {phGroupsCanBeFreed, "&nbsp;%d groups, %s can be freed."},
    {phFilesMarked, "%d files marked (%s)"},
    {phSearchOptionsMenu, "Search &options..."},
    {phSearchOptionsCaption, "Search options"},
    {phExcludeFolders, "Exclude folders"},
    {phExcludeNames, "Exclude names"},
    {phMinimumSize, "Minimum size"},
    {phMaximumSize, "Maximum size"},
    {phLeaveOutEmpty, "Leave out empty files"},
    {phBadSize,
     "Not a size: \"%s\". Write a whole number, optionally followed by B, K, M or G (powers of "
     "1024)."},
    {phMinAboveMax, "The minimum size is above the maximum size."},
    {phStop, "Stop"},
    {phExcludeFolderInside, "Exclude a folder inside..."},
    {phListingProgress, "%d folders, %d files"},
    {phSearchOptionsOk, "&OK"},
    {phSearchOptionsCancel, "&Cancel"},
    {phRemoveExclusion, "&Remove"},
    {phAddExclusion, "&Add..."},
    {phSecondsLeft, "about %d s left"},
    {phMinutesLeft, "about %d min left"},
    {phComparisonProgress, "Comparison progress"},
    {phMenuPreview, "&Preview"},
    {phExcludedEntry, "Excluded: %s"},
    {phPreviewFileInfo, "%s, %s"},
    {phPreviewNotShown, "No preview: the picture is too large."},
    {phOrderBySpaceToFree, "Click to order the groups by the space that can be freed"},
    {phHelpCaption, "Parvello help"},
    {phHelpNotShown, "The help could not be shown:"},
}};

}  // namespace

// The span refers to a constant that lives as long as the program, so it may be kept. Its texts
// still contain "&nbsp;"; to compare one with what GetPhrase returns, pass it through
// PhraseTable::ReplaceNbsp first.
std::span<const CatalogueEntry> DefaultPhrases() { return kCatalogue; }

// Writes only the built-in layer, so language texts already loaded stay in front. A second call is
// harmless to lookups but appends every text again, and the old copies take up room until
// RestoreDefaultPhrases. SetPhrase reports no failure, so a phrase that found no memory simply
// stays unset.
void LoadDefaultPhrases(PhraseTable& table) {
  // Must come before the loop, as the conversion happens while storing. It stays on afterwards, so
  // language files loaded later have their "&nbsp;" replaced too; one loaded before this call
  // would keep them.
  table.ConvertNbsp = true;
  for (const CatalogueEntry& entry : kCatalogue) table.SetPhrase(entry.number, entry.english);
}

// The first call to Translator creates the table, so nothing has to be set up beforehand. Like
// other use of that table, this belongs on the main thread, before the first phrase is looked up.
void LoadDefaultPhrases() { LoadDefaultPhrases(Translator()); }

}  // namespace parvello::localisation
