#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/crash_report.h"
#include "base/message_box.h"

namespace ravonde::testing {

// What the presenters were asked, in order, across both of them.
class Journal {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

struct RecordedBox {
  std::string text;
  MessageKind kind;
  unsigned buttons;
  std::string caption;
  std::thread::id thread;
};

// Answers every box with OK and remembers it.
class RecordingMessageBoxes : public MessageBoxPresenter {
 public:
  explicit RecordingMessageBoxes(Journal* journal = nullptr) : journal_(journal) {}
  int Present(const std::string& text, MessageKind kind, unsigned buttons,
              const std::string& caption) override {
    {
      std::lock_guard lock(mutex_);
      boxes_.push_back({text, kind, buttons, caption, std::this_thread::get_id()});
    }
    if (journal_ != nullptr) journal_->Add("box");
    return kIdOk;
  }
  std::vector<RecordedBox> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

 private:
  Journal* journal_;
  std::mutex mutex_;
  std::vector<RecordedBox> boxes_;
};

// Records the crash window instead of showing it and ending the process.
class RecordingCrashPresenter : public CrashPresenter {
 public:
  explicit RecordingCrashPresenter(Journal* journal = nullptr) : journal_(journal) {}
  void Present(const CrashReport& report) override {
    reports.push_back(report);
    if (journal_ != nullptr) journal_->Add("crash");
  }
  std::vector<CrashReport> reports;

 private:
  Journal* journal_;
};

}  // namespace ravonde::testing
