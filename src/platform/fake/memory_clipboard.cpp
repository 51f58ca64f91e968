/*
 * Keeps named byte blocks and one bitmap under a single mutex, held for the whole of each method,
 * so other threads see a write's clearing and filling as one step. Either kind of write replaces
 * everything held, formats and bitmap alike, and readers get copies.
 */
#include "platform/fake/memory_clipboard.h"

namespace ravonde {

bool MemoryClipboard::SetFormats(const std::vector<ClipboardItem>& items) {
  std::lock_guard lock(mutex_);
  formats_.clear();
  bitmap_.reset();
  // Of two items with the same format, the later one wins.
  for (const ClipboardItem& item : items) formats_[item.format] = item.bytes;
  return true;
}

std::optional<std::string> MemoryClipboard::GetFormat(const std::string& format) {
  std::lock_guard lock(mutex_);
  auto it = formats_.find(format);
  if (it == formats_.end()) return std::nullopt;
  const std::string& bytes = it->second;
  // Without a zero byte find gives npos, and the whole block is returned.
  return bytes.substr(0, bytes.find('\0'));
}

bool MemoryClipboard::SetBitmap(const Bitmap& bitmap) {
  std::lock_guard lock(mutex_);
  formats_.clear();
  bitmap_ = bitmap;
  return true;
}

std::optional<Bitmap> MemoryClipboard::GetBitmap() {
  std::lock_guard lock(mutex_);
  return bitmap_;
}

std::optional<std::string> MemoryClipboard::RawFormat(const std::string& format) {
  std::lock_guard lock(mutex_);
  auto it = formats_.find(format);
  if (it == formats_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> MemoryClipboard::Formats() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& entry : formats_) names.push_back(entry.first);
  return names;
}

}  // namespace ravonde
