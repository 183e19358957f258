/*
 * Ties the folder's life to the object's: path_ stays empty when making it failed, which tells the
 * destructor there is nothing to remove.
 */
#include "ripper/run_record_folder.h"

#include <filesystem>
#include <utility>

#include "platform/files/private_folder.h"

RunRecordFolder::RunRecordFolder() {
  platform::Result<std::string> folder = files::MakeProcessFolder(kRunRecordFolderPrefix);
  if (!folder.ok()) {
    error_ = "cannot make a folder for the run record: " + folder.error();
    return;
  }
  path_ = std::move(folder).value();
}

RunRecordFolder::~RunRecordFolder() {
  if (path_.empty()) return;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
