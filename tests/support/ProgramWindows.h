#pragma once

#include "app/VelkastAbout.h"
#include "app/VelkastHelp.h"
#include "app/VelkastLicense.h"
#include "platform/qt/Application.h"
#include "support/ModalDriver.h"
#include "ui/VelkastHideFile.h"
#include "ui/VelkastNewMsg.h"
#include "ui/VelkastOldMsg.h"
#include "ui/VelkastPassphrase.h"

namespace velkast::test {

// The program's modal windows as the driver expects them, by class and title.
inline ModalDriver::Window OpenDialog() { return ModalDriver::FileDialog(QStringLiteral("Select New Bitmap")); }
inline ModalDriver::Window SaveBitmapDialog() { return ModalDriver::FileDialog(QStringLiteral("Save Bitmap As")); }
inline ModalDriver::Window SaveTextDialog() { return ModalDriver::FileDialog(QStringLiteral("Save Hidden Message As")); }
inline ModalDriver::Window NewMsgWindow() { return ModalDriver::Of<TNewMsg>(QStringLiteral("Enter New Message")); }
inline ModalDriver::Window OldMsgWindow() { return ModalDriver::Of<TOldMsg>(QStringLiteral("Hidden Message")); }
// The passphrase window that seals a new message, and the one that opens a sealed one.
inline ModalDriver::Window SealPassphraseWindow() { return ModalDriver::Of<TPassphrase>(QStringLiteral("Seal with a Passphrase")); }
inline ModalDriver::Window OpenPassphraseWindow() { return ModalDriver::Of<TPassphrase>(QStringLiteral("Sealed Message")); }
inline ModalDriver::Window FileToHideDialog() { return ModalDriver::FileDialog(QStringLiteral("Select File to Hide")); }
inline ModalDriver::Window HideFileWindow() { return ModalDriver::Of<THideFile>(QStringLiteral("Hide a File")); }
inline ModalDriver::Window SaveFileDialog() { return ModalDriver::FileDialog(QStringLiteral("Save Hidden File As")); }
inline ModalDriver::Window HelpWindow() { return ModalDriver::Of<THelpForm>(QStringLiteral("Velkast Help")); }
inline ModalDriver::Window LicenseWindow() { return ModalDriver::Of<TLicenseForm>(QStringLiteral("Velkast License")); }
inline ModalDriver::Window AboutWindow() { return ModalDriver::Of<TAboutBox>(QStringLiteral("About Velkast")); }

// The message boxes of the three kinds, and the application's error display.
inline ModalDriver::Window InformationBox() { return ModalDriver::MessageBox(QStringLiteral("Information")); }
inline ModalDriver::Window WarningBox() { return ModalDriver::MessageBox(QStringLiteral("Warning")); }
inline ModalDriver::Window ErrorBox() { return ModalDriver::MessageBox(QStringLiteral("Error")); }
inline ModalDriver::Window ErrorDisplay() { return ModalDriver::MessageBox(ApplicationTitle()); }

// The question a save dialog asks before it replaces a file: a box with the dialog's title.
inline ModalDriver::Window ReplacePrompt(const ModalDriver::Window& dialog) { return ModalDriver::MessageBox(dialog.title); }

}  // namespace velkast::test
