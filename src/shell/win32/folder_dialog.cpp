#include "shell/win32/folder_dialog.hpp"

#include <shobjidl.h>

#include "platform/windows/wide.hpp"
#include "shell/win32/com.hpp"
#include "shell_core/texts.hpp"
#include "util/error.hpp"

namespace vidlark::shell::win32 {

namespace {

ComPtr<IShellItem> shell_item(const std::wstring& path) {
  ComPtr<IShellItem> item;
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                         reinterpret_cast<void**>(item.put()))))
    return {};
  return item;
}

// IID_IFileDialog2, spelled out: MinGW's import libraries lack it.
constexpr GUID kFileDialog2 = {
    0x61744fc7, 0x85b5, 0x4791, {0xa9, 0xb0, 0x27, 0x22, 0x76, 0x30, 0x9b, 0x13}};

// The dialog's own words would follow the system's language, not the one chosen.
void label(IFileOpenDialog* dialog, bool folders) {
  using platform::windows::widen;
  const std::wstring title =
      widen(shell_core::texts::text(folders ? "chooser.folderTitle" : "chooser.fileTitle"));
  const std::wstring accept = widen(shell_core::texts::text("chooser.accept"));
  const std::wstring cancel = widen(shell_core::texts::text("chooser.cancel"));
  dialog->SetTitle(title.c_str());
  dialog->SetOkButtonLabel(accept.c_str());
  ComPtr<IFileDialog2> with_cancel;
  if (SUCCEEDED(dialog->QueryInterface(kFileDialog2, reinterpret_cast<void**>(with_cancel.put()))))
    with_cancel->SetCancelButtonLabel(cancel.c_str());
}

// A file named before opens the dialog in its folder with its name filled in.
void start_on(IFileOpenDialog* dialog, const std::string& start, bool folders) {
  if (start.empty()) return;
  const std::wstring path = platform::windows::widen(start);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool is_file =
      attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (folders || !is_file) {
    if (auto folder = shell_item(path)) dialog->SetFolder(folder.get());
    return;
  }
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  if (auto folder = shell_item(path.substr(0, slash))) dialog->SetFolder(folder.get());
  dialog->SetFileName(path.substr(slash + 1).c_str());
}

commands::Answer open_dialog(HWND owner, const std::string& start, bool folders) {
  ComPtr<IFileOpenDialog> dialog;
  HRESULT status = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put()));
  if (FAILED(status)) return commands::error_text(fail_os(static_cast<int>(status)).error());
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  options |= folders ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  label(dialog.get(), folders);
  start_on(dialog.get(), start, folders);
  status = dialog->Show(owner);
  if (status == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Json(nullptr);
  if (FAILED(status)) return commands::error_text(fail_os(static_cast<int>(status)).error());
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put())) || !chosen) return Json(nullptr);
  PWSTR path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return Json(nullptr);
  const std::string text = platform::windows::narrow(path);
  CoTaskMemFree(path);
  return Json(text);
}

}  // namespace

commands::Answer pick_folder_dialog(HWND owner, const std::string& start) {
  return open_dialog(owner, start, true);
}

commands::Answer pick_file_dialog(HWND owner, const std::string& start) {
  return open_dialog(owner, start, false);
}

}  // namespace vidlark::shell::win32
