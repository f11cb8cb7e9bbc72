#pragma once
// The open and save file dialogs. The desktop's own file chooser is asked
// first: the XDG desktop portal's FileChooser over the session bus, which
// every current Linux desktop (GNOME, KDE, sandboxed or not) answers. Where
// no portal answers, zenity or kdialog from PATH shows the chooser, and
// where neither exists the game's own text field asks for the path. Nothing
// is shown when the runner is headless.
//
// A filter is the game's list "description|pattern|description|pattern…",
// each pattern a ';'-separated list of globs ("Text files|*.txt;*.log").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

struct FileDialogRequest {
    bool save = false;
    std::string filter;
    std::string defaultName;  // a name, or a path whose folder is then the initial folder
    std::string folder;       // the initial folder; empty: the chooser's own choice
    std::string title;        // empty: "Open" or "Save As"
};

struct FileDialogFilter {
    std::string description;
    std::vector<std::string> patterns;
};

// The (description, patterns) pairs of a filter; a description without its
// pattern is dropped.
std::vector<FileDialogFilter> FileDialog_ParseFilter(std::string_view filter);
// The extension a save proposes: the text after the first '.' that follows
// the first '|', up to the next '|' or ';'; empty when there is none or it
// is a wildcard.
std::string FileDialog_DefaultExtension(std::string_view filter);

// Each answers Accepted with the chosen absolute path, Declined when the
// person cancelled, NotShown when this way has no chooser to offer.
DialogResult Platform_PortalFileDialog(const FileDialogRequest& request, std::string* path);
DialogResult Platform_CommandFileDialog(const FileDialogRequest& request, std::string* path);
// The three ways in order; a save answer without an extension gets the
// filter's default one.
DialogResult Platform_AskFileName(const FileDialogRequest& request, std::string* path);

// The open and save dialogs of the game's file built-ins and of the runner
// started without a game: the chosen path, or none when cancelled or when
// nobody could be asked.
std::optional<std::string> FileDialog_Open(const std::string& filter, const std::string& defaultName,
                                           const std::string& folder, const std::string& title);
std::optional<std::string> FileDialog_Save(const std::string& filter, const std::string& defaultName,
                                           const std::string& folder, const std::string& title);
