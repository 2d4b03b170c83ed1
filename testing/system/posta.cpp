// The certified mail of the demo company for the scenarios that send and receive
// e-invoices: a test CA, Dovecot (IMAPS) and the SMTPS sink in a folder of the
// scenario, and the company record's certified-mail rows pointing at them.
// Prints "chiave valore" lines (the CA, the sink's folder, the maildir, the
// provider's certificate and key, then one "sql" line per company record row to
// write, enciphered with the demo's keys: the certified-mail rows and any
// "row=value" given after the folder), then "pronto"; the servers stop when the
// standard input closes, and a line "own" hands the maildir to its mail user.
#include <iostream>
#include <string>

#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/ini/IniFile.h"
#include "testing/MailServers.h"

namespace {

std::string Sql(int riga, const std::string& cifrato) {
    return "UPDATE OR INSERT INTO APP (ID, DATIAZIENDA) VALUES (" + std::to_string(riga) + ", '" + cifrato +
           "') MATCHING (ID);";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "uso: zel_system_posta <Zelvora.ini> <cartella> [riga=valore...]\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const auto chiavi = zelvora::TChiaviCifratura::Leggi(zel::ini::TIniFile(argv[1]));
    const fs::path dir = argv[2];
    SdiTest::TestCa ca(dir / "ca");
    SdiTest::Dovecot imap(dir / "imap", ca);
    SdiTest::SmtpSink sink(dir / "sink", ca, imap.user, imap.password, "LOGIN,PLAIN");
    std::cout << "ca " << ca.Ca() << "\nsink " << sink.out.string() << "\nmaildir " << imap.Maildir().string()
              << "\nprovcrt " << ca.ProviderCrt() << "\nprovkey " << ca.ProviderKey() << "\n";
    const auto testo = [&](int riga, const std::string& v) {
        std::cout << "sql " << Sql(riga, zelvora::CifraTesto(v, chiavi.Azienda)) << "\n";
    };
    testo(50, "sdi01@pec.fatturapa.it");  // PecInvio
    testo(51, imap.user);                 // PecRicezione
    testo(52, "localhost");               // PecSMTP_HOST
    testo(53, std::to_string(sink.port));
    testo(55, "1");                       // PecSSL_TLS
    testo(57, imap.user);                 // PecLOGIN
    testo(62, "localhost");               // PecIMAP_HOST
    testo(63, std::to_string(imap.port));
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const std::size_t uguale = a.find('=');
        if (uguale == std::string::npos) continue;
        testo(std::stoi(a.substr(0, uguale)), a.substr(uguale + 1));
    }
    std::cout << "sql " << Sql(58, std::string(zelvora::PrefissoPec) + zelvora::CifraTesto(imap.password, chiavi.Pec))
              << "\npronto" << std::endl;
    for (std::string riga; std::getline(std::cin, riga);) {
        // The maildir is the mail user's: what the fake SdI put there is handed over.
        if (riga == "own") imap.Own(imap.Maildir());
        std::cout << "ok" << std::endl;
    }
    return 0;
}
