#pragma once
// The fiscal cash registers behind one neutral command language.
//
// The till expresses a receipt as neutral commands (a sale line "DISP,:text;SALE,
// N<vat id>,P<cents>,Q<qty>;" with an optional "DISC, %<discount>", a closing
// "CASH"/"CARD"/"CHEQ", which ",A<cents>" makes a part of a payment in several
// kinds, the drawer "OPEN", a display text "DISP,:text;") and a
// driver turns each into the dialect of the configured register type and delivers
// it, one command per step of two timers, so the screen never waits:
//   -1 none; 0, 1 the serial driver library W32SLM1.DLL (neutral text as it is);
//   2 nothing is delivered (said once when the line opens); 3 the "Scontrino.txt"
//   records; 4, 7 the Custom XON/XOFF printer dialect on a serial line at 9600;
//   5 "Scontrino.txt" slash records; 6 the numeric records of the command file
//   `fileComandiOli`, in Windows-1252.
// TEcr serves the receipt model; the Ecr* functions are the stateless path of the
// classic till screen and the register test, which own port and timers themselves.
//
// A description never carries a dialect's delimiters (";", '"', "/", "'") or a
// control character to the register: the line builder blanks them, so no item text
// can become a register command.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

namespace zelvora {

// A timer the driver arms and stops; its owner makes it tick (a window's timer in
// the program, the test's clock in tests). `Cambiato` tells the owner of every change.
class TTimerEcr {
public:
    int Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    void SetInterval(int ms);
    void SetEnabled(bool on);
    // One tick: the handler runs when the timer is enabled.
    void Scatta();
    std::function<void()> OnTimer;
    std::function<void()> Cambiato;

private:
    int interval_ = 1000;
    bool enabled_ = false;
};

// The device of serial port n (1 = COM1): $ZELVORA_SERIALE_<n>, else /dev/ttyS<n-1>;
// empty for a port below 1.
std::string DispositivoSeriale(int n);

// A serial line as the XON/XOFF register types use it: port n is the device named
// by $ZELVORA_SERIALE_<n>, else /dev/ttyS<n-1>; 9600 baud, software flow control
// (the register's XOFF holds what is written until its XON). Writing never waits:
// the line's buffer takes the text.
class TComPort {
public:
    TComPort() = default;
    ~TComPort();
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;
    int ComNumber = 0;
    // Empty on success, else the system's error text.
    std::string Apri();
    void Chiudi();
    bool Aperta() const { return fd_ >= 0; }
    // Why the last opening failed (empty after a success).
    const std::string& UltimoErrore() const { return errore_; }
    // The text in Windows-1252; false when the line refused it.
    bool PutString(const std::string& testo);
    // Set (the workstation's "Beta" switch): the port keeps in this folder a hex log of
    // the bytes it writes ("LOG_Zelvora.log") and a trace of its openings, closings and
    // refusals ("TRACE_Zelvora.trc"), each file started again after 10000 entries.
    std::string CartellaLog;

private:
    std::string ApriLinea();
    void Registra(bool traccia, const std::string& riga);
    int fd_ = -1;
    std::string errore_;
    std::size_t righeLog_ = 0, righeTraccia_ = 0;
    bool contate_ = false;
};

// The serial driver library of types 0 and 1, loaded by path (the program's own
// W32SLM1.DLL). Texts cross as null-terminated UTF-16 of 128 code units.
class TLibreriaSl {
public:
    explicit TLibreriaSl(const std::string& percorso);
    ~TLibreriaSl();
    TLibreriaSl(const TLibreriaSl&) = delete;
    TLibreriaSl& operator=(const TLibreriaSl&) = delete;
    int Open(int linea);
    int Close(int linea);
    int Write(int linea, const std::string& testo);
    int Read(int linea, std::string& risposta);

private:
    void* h_ = nullptr;
    int (*open_)(int) = nullptr;
    int (*close_)(int) = nullptr;
    int (*write_)(int, const char16_t*) = nullptr;
    int (*read_)(int, char16_t*) = nullptr;
};

// The name of a failure code of the library for an operation ("DRV_MEMORY"), empty
// when the status, read as its signed low byte, is no failure of that operation.
enum class TOperazioneSl { Open, Close, Write, Read };
std::string NomeErroreSl(TOperazioneSl op, int stato);

// One line of a receipt as the register needs it.
struct TRigaEcr {
    int ID_AAA = 0;  // -1: free line (MEMO); 0: nothing
    std::string MEMO, CATEGORIA, CODA, articolo, SCONTO;
    int ID_IVA = 0;
    zel::Currency PREZZOIVATO, QUANTITA;
};

// A description as every dialect can carry it: special characters, separators,
// the delimiters ";" '"' and control characters become blanks; cut to `massimo`.
std::string DescrizioneEcr(const std::string& testo, std::size_t massimo);
// The sale command of a line for register type `tipo` (empty for a line that is neither item nor free text).
std::string ComponiRiga(int tipo, const TRigaEcr& r);
// "CASH", "CARD", "CHEQ" or "OPEN" for a payment kind (0 drawer, 1 cash, 2 card, 3 cheque; others cash).
std::string ComandoIncasso(int tipo);

// One payment of a receipt: its kind (as ComandoIncasso) and amount.
struct TPagamentoEcr {
    int tipo = 1;
    zel::Currency cifra;
};
// The closing commands of a receipt paid in these kinds: one per closing word, in
// the payments' order with cash last (rows of no amount left out, kinds of one
// word summed), every one but the last with its amount in cents ("CHEQ,A1000"),
// the last paying what is left ("CARD"). Nothing to pay: "CASH".
std::vector<std::string> ComandiChiusura(const std::vector<TPagamentoEcr>& pagamenti);

// The translation of neutral commands into a dialect, with the records of the
// file-based types kept until their closing writes them.
struct TTraduttoreEcr {
    int Tipo = -1;
    std::vector<std::string> SS1;  // pending file records
    std::string FileComandiOli;    // type 6
    std::string Cartella;          // folder of Scontrino.txt (with its trailing delimiter)
    std::string IDLotteria;
    // The stateless path's differences (classic till, register test).
    bool SenzaStato = false;
    std::string ChiusuraCartaTipo3 = "CHIUS T=5  ;";
    // The VAT rate of a VAT id, for type 5 (unset: 0).
    std::function<zel::Currency(int ID_IVA)> Aliquota;

    // A new receipt's record list: type 6 starts with "1020;1".
    void Inizia();
    // Translates in place; a closing of a file-based type writes its file (a
    // missing folder raises, the records stay) and leaves "End".
    void Traduci(std::string& comando);

private:
    void Scrivi(const std::string& file);
};

// The register driver of the receipt model.
class TEcr {
public:
    // `avviso`: the standard warning box; `libreria`: path of the driver library (types 0, 1).
    TEcr(int nCom, int tipo, std::function<void(const std::string&)> avviso, std::string libreria = {});
    ~TEcr();

    int TipoRegCassa() const { return tipo_; }
    TTimerEcr RxTimer, TxTimer;
    TComPort ComPort;
    TTraduttoreEcr Traduttore;
    std::string SaldoPuntiShoppingPlus, VecchioSaldoPuntiShoppingPlus, DocumentoSaldoPuntiShoppingPlus;
    bool ShoppingPlus = false;
    std::function<void()> OnNuovoScontrino;

    int ApriPorta();
    int ChiudiPorta();
    void SetCmdChiusura(const std::string& c) { chiusure_ = {c}; }
    void SetfileComandiOli(const std::string& f) { Traduttore.FileComandiOli = f; }
    void SetLocalReportDir(const std::string& d) { Traduttore.Cartella = d; }
    void SetIDLotteria(const std::string& c) { Traduttore.IDLotteria = c; }
    // Sends a receipt: its lines are copied; `salva` false sends nothing (type 6
    // writes its cancel batch).
    void StampaScontrino(const std::string& cassa, const std::vector<TRigaEcr>& righe, bool salva);
    // The same closing with each payment of a receipt paid in several kinds (ComandiChiusura).
    void StampaScontrino(const std::vector<std::string>& chiusure, const std::vector<TRigaEcr>& righe, bool salva);
    int InviaComando(std::string& comando);
    void CopiaUltimoScontrino();
    // The drawer opened with no receipt (the registers on a line: types 0, 1, 4, 7).
    void ApriCassetto();
    void AzzeramentoFiscale();
    void NuovoOperatore(int n);
    void ChiudiOperatore(int n);
    // A receipt is being handed over.
    bool InCorso() const { return mandaScontrino_; }

private:
    void ComponiRigaCorrente();
    void Tx(std::string& comando);
    void Rx(std::string& comando);
    void TxTimerTimer();
    void RxTimerTimer();
    void Errore(const std::string& t);

    int nCom_, tipo_;
    std::function<void(const std::string&)> avviso_;
    std::unique_ptr<TLibreriaSl> sl_;
    std::vector<TRigaEcr> righe_;
    std::size_t riga_ = 0;
    std::string comando_, comando2_;
    std::vector<std::string> chiusure_{"CASH"};  // the receipt's closings, sent in order
    std::size_t chiusura_ = 0;
    bool mandaScontrino_ = false, newScontrino_ = false, apriCassetto_ = false;
};

// The stateless path. The pending file records live in one list of the unit,
// shared by its callers (the classic till and the register test never run together).
struct TAmbienteEcr {
    std::function<void(const std::string&)> Avviso;
    TLibreriaSl* Libreria = nullptr;       // types 0, 1
    std::string Cartella, FileComandiOli;  // types 3, 5 / 6
    std::function<zel::Currency(int ID_IVA)> Aliquota;
    bool TestRegistratore = false;  // the register test window is open
};
void ImpostaAmbienteEcr(TAmbienteEcr amb);
int EcrApriComunicazione(TComPort& porta, int n, int tipo);
int EcrChiudiComunicazione(TComPort& porta, int n, int tipo);
void EcrTraduciComando(int tipo, std::string& comando);
int EcrInviaComando(int tipo, std::string& comando, TTimerEcr& rx, zel::Currency importo, TTimerEcr& tx);
void EcrTrasmetti(TComPort& porta, int n, std::string& comando, std::string& risposta, TTimerEcr& tx, TTimerEcr& rx,
                  int tipo);
void EcrRicevi(TComPort& porta, int n, std::string& comando, std::string& risposta, TTimerEcr& tx, TTimerEcr& rx,
               int tipo);

}  // namespace zelvora
