/*
 * Recomputes an invoice's sums from its XML and reports where the written amounts disagree.
 * ControlliAritmeticiSdI parses the text and passes each FatturaElettronicaBody to ControllaCorpo,
 * which checks the lines, then the lines against the VAT summaries grouped by SommeIvaSdI, then
 * the summaries' taxes and last the document total. Checks append to one list and do not stop at a
 * failure, so a single wrong amount can show up under several of them.
 */
#include "app/einvoice/U_ControlliSdI.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>

#include "platform/core/Text.h"

namespace zelvora {

using zel::Currency;

namespace {

// Tolerances of the SdI: a cent on a line total and on a tax, a euro on a taxable sum.
const Currency Centesimo = Currency::FromRaw(100);
const Currency Euro = Currency::FromInt(1);

// In libxml2 the node name excludes the prefix, so the match ignores namespaces: a prefixed
// element and an unprefixed one are found alike.
bool Nome(xmlNodePtr n, const char* nome) {
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(nome));
}

// A null parent gives an empty list, which lets the callers chain Figlio and Figli through
// optional elements without testing each step.
std::vector<xmlNodePtr> Figli(xmlNodePtr padre, const char* nome) {
    std::vector<xmlNodePtr> r;
    if (padre)
        for (xmlNodePtr c = padre->children; c; c = c->next)
            if (Nome(c, nome)) r.push_back(c);
    return r;
}

xmlNodePtr Figlio(xmlNodePtr padre, const char* nome) {
    auto f = Figli(padre, nome);
    return f.empty() ? nullptr : f.front();
}

// Keeps an absent element (nullopt) apart from an empty one (""). The content is a copy owned by
// the caller, hence the xmlFree once it is trimmed into `s`.
std::optional<std::string> Testo(xmlNodePtr padre, const char* nome) {
    xmlNodePtr n = Figlio(padre, nome);
    if (!n) return std::nullopt;
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? zel::Trim(reinterpret_cast<const char*>(v)) : std::string();
    xmlFree(v);
    return s;
}

// An amount of the file; absent or unreadable ones count as `altrimenti` (the
// schema check reports a malformed number).
Currency Importo(xmlNodePtr padre, const char* nome, Currency altrimenti = {}) {
    auto t = Testo(padre, nome);
    if (!t) return altrimenti;
    return Currency::TryParse(*t).value_or(altrimenti);
}

// An absent rate counts as 0 and an absent nature as "", so a line and a summary that both omit
// the nature still share a key.
TChiaveIvaSdI Chiave(xmlNodePtr n) { return {Importo(n, "AliquotaIVA"), Testo(n, "Natura").value_or("")}; }

std::string T(Currency c) { return c.ToFixed(2); }

// The line's total as the SdI computes it: the unit price through its discounts
// and surcharges in turn (a percentage of the price reached, an amount per unit),
// times the quantity.
Currency TotaleRiga(xmlNodePtr riga) {
    Currency prezzo = Importo(riga, "PrezzoUnitario");
    for (xmlNodePtr sm : Figli(riga, "ScontoMaggiorazione")) {
        Currency variazione;
        // Percentages compound on the price reached: 100.00 with SC 10 and then SC 5 goes to 90.00
        // and then 85.50, not 85.00. When both elements are present, Percentuale wins over
        // Importo.
        if (Figlio(sm, "Percentuale")) variazione = prezzo * Importo(sm, "Percentuale") / 100;
        else variazione = Importo(sm, "Importo");
        prezzo = Testo(sm, "Tipo").value_or("") == "SC" ? prezzo - variazione : prezzo + variazione;
    }
    return prezzo * Importo(riga, "Quantita", Currency::FromInt(1));
}

void ControllaCorpo(xmlNodePtr body, const std::string& prefisso, std::vector<std::string>& errori) {
    xmlNodePtr bs = Figlio(body, "DatiBeniServizi");
    for (xmlNodePtr riga : Figli(bs, "DettaglioLinee")) {
        const Currency atteso = TotaleRiga(riga), scritto = Importo(riga, "PrezzoTotale");
        if ((atteso - scritto).Abs() > Centesimo)
            errori.push_back(prefisso + "Riga " + Testo(riga, "NumeroLinea").value_or("?") + " \"" +
                             Testo(riga, "Descrizione").value_or("") + "\": prezzo totale " + T(scritto) +
                             ", ma prezzo unitario per quantità con sconti e maggiorazioni fa " + T(atteso) +
                             " (controllo SdI 00423)");
    }
    const TSommeIvaSdI somme = SommeIvaSdI(body);
    for (const auto& [chiave, importo] : somme.righe)
        if (!somme.imponibile.count(chiave))
            errori.push_back(prefisso + "Manca il riepilogo IVA per " + chiave.Testo() + " delle righe (importo " +
                             T(importo) + ") (controllo SdI 00419)");
    // The opposite direction: a summary that no line or fund matches is compared with zero, so it
    // is reported only when its amount exceeds a euro.
    for (const auto& [chiave, imponibile] : somme.imponibile) {
        const auto it = somme.righe.find(chiave);
        const Currency righe = it == somme.righe.end() ? Currency() : it->second;
        if ((righe - imponibile).Abs() > Euro)
            errori.push_back(prefisso + "Riepilogo IVA " + chiave.Testo() + ": imponibile " + T(imponibile) +
                             ", ma le righe con questa IVA sommano " + T(righe) + " (controllo SdI 00422)");
    }
    Currency riepiloghi;
    for (xmlNodePtr r : Figli(bs, "DatiRiepilogo")) {
        const TChiaveIvaSdI chiave = Chiave(r);
        const Currency imponibile = Importo(r, "ImponibileImporto"), imposta = Importo(r, "Imposta");
        // A nature means no tax is due, so any written tax above a cent fails. With rate 22 and
        // taxable 100.00 the expected tax is 22.00, and 22.01 still passes.
        const Currency attesa = chiave.natura.empty() ? imponibile * chiave.aliquota / 100 : Currency();
        if ((attesa - imposta).Abs() > Centesimo)
            errori.push_back(prefisso + "Riepilogo IVA " + chiave.Testo() + ": imposta " + T(imposta) +
                             ", ma l'imponibile " + T(imponibile) + " per l'aliquota fa " + T(attesa) +
                             " (controllo SdI 00421)");
        // Adds the tax as written, not the expected one, so a wrong tax already reported above
        // does not make the document total fail as well.
        riepiloghi += imponibile + imposta;
    }
    xmlNodePtr dgd = Figlio(Figlio(body, "DatiGenerali"), "DatiGeneraliDocumento");
    // The total is checked only when the file carries it; without this test an absent one would be
    // read as zero and reported.
    if (Figlio(dgd, "ImportoTotaleDocumento")) {
        const Currency totale = Importo(dgd, "ImportoTotaleDocumento");
        const Currency atteso = riepiloghi + Importo(dgd, "Arrotondamento");
        if ((totale - atteso).Abs() > Centesimo)
            errori.push_back(prefisso + "Importo totale del documento " + T(totale) +
                             ", ma imponibili e imposte dei riepiloghi IVA sommano " + T(atteso));
    }
}

}  // namespace

std::string TChiaveIvaSdI::Testo() const {
    return natura.empty() ? "aliquota " + aliquota.ToFixed(2) + "%" : "natura " + natura;
}

TSommeIvaSdI SommeIvaSdI(xmlNodePtr body) {
    TSommeIvaSdI s;
    xmlNodePtr bs = Figlio(body, "DatiBeniServizi");
    for (xmlNodePtr riga : Figli(bs, "DettaglioLinee")) s.righe[Chiave(riga)] += Importo(riga, "PrezzoTotale");
    xmlNodePtr dgd = Figlio(Figlio(body, "DatiGenerali"), "DatiGeneraliDocumento");
    for (xmlNodePtr c : Figli(dgd, "DatiCassaPrevidenziale"))
        s.righe[Chiave(c)] += Importo(c, "ImportoContributoCassa");
    // Arrotondamento is taken out to get back to the plain sum of the lines: a summary of 100.01
    // with a rounding of 0.01 is compared as 100.00. Summaries sharing a key are added up.
    for (xmlNodePtr r : Figli(bs, "DatiRiepilogo"))
        s.imponibile[Chiave(r)] += Importo(r, "ImponibileImporto") - Importo(r, "Arrotondamento");
    return s;
}

std::vector<std::string> ControlliAritmeticiSdI(const std::string& xml) {
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "fattura.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) return {"Il file della fattura non è un documento XML leggibile"};
    const auto corpi = Figli(xmlDocGetRootElement(doc.get()), "FatturaElettronicaBody");
    std::vector<std::string> errori;
    // The invoice number is put before the messages only when the file holds more than one body.
    for (std::size_t i = 0; i < corpi.size(); ++i)
        ControllaCorpo(corpi[i], corpi.size() > 1 ? "Fattura " + std::to_string(i + 1) + ": " : std::string(), errori);
    return errori;
}

}  // namespace zelvora
