#include "shell/plugins/file_chooser.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

#include "common/gobject_ptr.hpp"
#include "shell/plugins/utf8.hpp"

namespace tavro::shell::plugins {

namespace {

// Splits the text into a start folder and a name. With an existing folder /home/u,
// "/home/u/a.json" opens /home/u; saving then proposes "a.json" even if no such file exists, while
// opening selects it only if it does. A bare "a.json" has no parent, so the chooser keeps its own
// folder.
void apply_default_path(GtkFileChooser* chooser, ChooserKind kind, const std::string& text) {
  namespace fs = std::filesystem;
  const fs::path path(text);
  std::error_code ec;
  // The error_code overloads report a missing or unreadable path as false instead of throwing out
  // of the main loop.
  if (fs::is_directory(path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  const fs::path parent = path.parent_path();
  if (!parent.empty() && fs::is_directory(parent, ec))
    gtk_file_chooser_set_current_folder(chooser, parent.c_str());
  if (kind == ChooserKind::Save) {
    if (path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else if (fs::exists(path, ec)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

void add_filter(GtkFileChooser* chooser, const FileFilter& wanted) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, wanted.name.c_str());
  // "json" becomes the pattern "*.json"; a lone "*" stays as it is, since "*.*" would miss names
  // without a dot.
  for (const auto& extension : wanted.extensions)
    gtk_file_filter_add_pattern(filter, extension == "*" ? "*" : ("*." + extension).c_str());
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
}

struct Pending {
  ChooserDone done;
};

Result<std::vector<std::string>> picked_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  // The caller owns both the list and its strings, so they are copied first and then freed
  // together.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next) {
    std::string path = static_cast<char*>(item->data);
    paths.push_back(std::move(path));
  }
  g_slist_free_full(files, g_free);
  // Runs after the list is freed, so the early return leaks nothing. One bad path refuses the
  // whole pick, because JSON strings must be UTF-8.
  for (const auto& path : paths)
    if (!is_valid_utf8(path))
      return make_error("cannot use the chosen file: its path is not valid UTF-8");
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // The chooser was ours from its creation until this answer.
  GObjectPtr<GtkNativeDialog> owned(dialog);
  Result<std::vector<std::string>> picked = std::vector<std::string>{};
  if (response == GTK_RESPONSE_ACCEPT) picked = picked_paths(GTK_FILE_CHOOSER(dialog));
  owned.reset();
  pending->done(std::move(picked));
}

}  // namespace

void show_file_chooser(ChooserKind kind, const DialogOptions& options, ChooserDone done) {
  const bool save = kind == ChooserKind::Save;
  const GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = options.title.value_or(save ? "Save File" : "Open File");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), nullptr, action,
                                                             save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!save && options.multiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  if (options.default_path) apply_default_path(chooser, kind, *options.default_path);
  for (const auto& filter : options.filters) add_filter(chooser, filter);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // Connected before the dialog is shown so that no response is missed. `done` moves to the heap
  // because this function returns while the chooser is still open.
  g_signal_connect(native, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace tavro::shell::plugins
