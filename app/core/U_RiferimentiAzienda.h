#pragma once
// The reference rows the program names by key: the causal, account, VAT code or
// payment kind a routine posts with or a new record takes. The template company
// holds every one, and a test holds it to this list and to the defaults of the
// settings (TVariabiliDB, TVariabiliINI).
namespace zelvora {

// Causals.
inline constexpr int CausaleFatturaVendita = 1;    // the sales invoice: a credit note posted with it is reversed
inline constexpr int CausaleChiusureAperture = 5;  // the entries of the year-end closing and of the opening
// "Pagato": the causal of a payment term that names none, taken only when it
// collects from customers (pays suppliers).
inline constexpr int CausaleIncassoRipiego = 3;
inline constexpr int CausalePagamentoRipiego = 4;

// Accounts of the year end.
inline constexpr const char* ContoPerditeProfitti = "000000";    // profit-and-loss summary
inline constexpr const char* ContoBilancioApertura = "010000";   // opening balance
inline constexpr const char* ContoBilancioChiusura = "020000";   // closing balance
inline constexpr const char* ContoUtiliPortatiANuovo = "507000";  // results carried forward
inline constexpr const char* ContoUtileEsercizio = "508000";
inline constexpr const char* ContoPerditaEsercizio = "508100";

// The account of the withholding a supplier's invoice carries (DatiRitenuta):
// the firm withholds it from what it pays and owes it to the tax office.
inline constexpr const char* kContoRitenuteDaVersare = "260100";

// The sub-ledger groups of new customers and suppliers.
inline constexpr const char* GruppoClienti = "3000xx";
inline constexpr const char* GruppoFornitori = "7000xx";

// The VAT code of a till's receipt head (prices with VAT included).
inline constexpr int IvaScontrino = 7;

// The till's payment kinds 1 (cash), 2 (cards) and 3 (cheques) cannot be deleted.
inline constexpr int TipiIncassoFissi = 3;

// The declarant's role a new periodic VAT communication proposes: the legal representative.
inline constexpr int CodiceCaricaProposto = 1;

}  // namespace zelvora
