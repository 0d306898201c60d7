#pragma once

#include <QByteArray>
#include <QString>

class Arguments;
struct CliContext;

struct PassphraseRead {
    QByteArray passphrase;
    QString error;  // why there is none, ready to print
    bool Ok() const { return error.isEmpty(); }
};

// The passphrase of an encrypted diary: from --passphrase-file FILE ("-"
// for standard input) its first line without the line end, as gpg
// --passphrase-file reads it; otherwise typed at the terminal without echo
// (twice when confirm, for a new one). It stays in memory only.
PassphraseRead ReadPassphrase(CliContext& context, const Arguments& args, bool confirm);
