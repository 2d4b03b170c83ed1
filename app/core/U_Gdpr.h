#pragma once
// The privacy-compliance check of a workstation, its checks as this platform has
// them: the operating system's release, an account without a password, the
// screen lock, an antivirus, a firewall, the backup plan and the disk encryption
// of the company databases. The step sequence is driven by the wizard's timers
// and buttons; this class holds the steps and what each shows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_Tipi.h"
#include "platform/os/SystemInfo.h"

namespace zelvora {

enum class TVerdetto { Nessuno, Ok, Ko, Attenzione };

// What the checks read from the system (the program's reads the real machine;
// tests give their own).
class ISistemaGdpr {
public:
    virtual ~ISistemaGdpr() = default;
    virtual std::string NomeSistema() = 0;            // "" when unknown
    virtual TVerdetto VerdettoSistema() = 0;           // supported / obsolete / unknown
    virtual bool AccountSenzaPassword() = 0;
    virtual bool BloccoSchermoAttivo() = 0;
    virtual bool AntivirusPresente() = 0;
    // What nftables or ufw say of the firewall ("non determinabile" when neither tells).
    virtual zel::os::FirewallStatus StatoFirewall() = 0;
    // Whether the file lies on an encrypted block device.
    virtual bool SuDiscoCifrato(const std::string& file) = 0;
    // Switches the desktop's screen lock with password on; false when this desktop
    // cannot be set from here (the operator does it by hand).
    virtual bool AttivaBloccoSchermo() { return false; }
    // The installed tool that encrypts a volume; empty when there is none.
    virtual std::vector<std::string> StrumentoCifratura() { return {}; }
};
std::unique_ptr<ISistemaGdpr> SistemaGdprLocale();

// The standard anti-virus test line.
extern const char* const RigaEicar;

struct TStatoGdpr {
    int Passo = 1;
    TVerdetto Sistema = TVerdetto::Nessuno, Password = TVerdetto::Nessuno, Blocco = TVerdetto::Nessuno;
    TVerdetto Antivirus = TVerdetto::Nessuno, Firewall = TVerdetto::Nessuno, Backup = TVerdetto::Nessuno;
    TVerdetto Crittografia = TVerdetto::Nessuno, Registro = TVerdetto::Nessuno;
    std::string NomeSistema, TestoSistema, TestoPassword, TestoBlocco, TestoAntivirus, TestoFirewall, TestoBackup,
        TestoCrittografia, TestoRegistro, TestoInformativa;
    bool PulsanteBlocco = false, PulsanteAntivirus = false, PulsanteTest = false, PulsanteFirewall = false;
    bool PulsanteCifratura = false;  // a disk-encryption tool is installed and the archives are not encrypted
};

struct TAmbienteGdpr {
    ISistemaGdpr* Sistema = nullptr;
    TTipoLan TipoLan = pcSingolo;
    bool PianoBackup = false;                      // a daily or weekly backup time is set
    std::function<std::string(int cartella)> DbFile;  // the database file of folder 0..19
    // Starts (interval in ms) the timer of a page, 1..5.
    std::function<void(int timer, unsigned ms)> AvviaTimer;
};

class TVerificaGdpr {
public:
    explicit TVerificaGdpr(TAmbienteGdpr amb);
    // Runs the step held in Stato().Passo (a timer fired).
    void Esegui();
    // Entering a page: the step it starts from and its timer (Premessa 0 .. Informativa 6).
    void EntraPagina(int pagina);
    // After the antivirus panel was looked at.
    void AntivirusVerificato();
    // Writes the test file `file` (only when the user confirmed where); step 13.
    void TestAntivirus(const std::string& file);
    void TestFirewall();
    // After the screen lock was switched on from the wizard: judged again.
    void RipetiBloccoSchermo();
    const TStatoGdpr& Stato() const { return s_; }

private:
    bool RuoloDiRete() const;
    TAmbienteGdpr amb_;
    TStatoGdpr s_;
    std::string fileTest_;
};

}  // namespace zelvora
