#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <optional>

namespace ravonde::testing {

// The X11 clipboard as another program on the display sees it, through xclip. Every call keeps
// Qt's events running, so that the program under test answers while it owns the selection.

// Runs xclip on the clipboard selection to its end (10 s at most); its output, or no value when
// it failed or hung.
std::optional<QByteArray> RunXclip(const QStringList& arguments, const QByteArray& input = {});
// The bytes of one target of the clipboard.
std::optional<QByteArray> ReadTarget(const char* target);
// Waits (5 s at most) until another program owns the clipboard with what it serves.
bool OwnedElsewhere();
// Another program that owns the clipboard with these bytes as the target (the plain text when
// none is given) until it is destroyed; nullptr when it did not take the clipboard.
std::unique_ptr<QProcess> OfferOnClipboard(const QByteArray& bytes, const char* target = nullptr);

}  // namespace ravonde::testing
