#pragma once
// The cash-handling machine beside the till, reached through three one-line files
// in its exchange folder: the till writes the amount due in cents ("tobepaid.txt",
// 12,50 → 000001250) and waits until the machine's program writes "paid.txt"; a
// request given up, or a receipt paid otherwise or cancelled, is withdrawn with
// "void.txt" (nine zeros). No folder configured, or none there: no machine.
//
// Both till screens pay through PagamentoSafeMoney and cancel through
// AnnullaSafeMoney; the waiting itself is the screen's (a dialog over a folder watch).
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/Currency.h"

namespace zelvora {

// The amount in whole cents, left-padded with zeros to nine digits.
std::string ImportoSafeMoney(zel::Currency totale);
// The folder is configured and there.
bool SafeMoneyAttiva(const std::string& cartella);
// The machine has reported the payment.
bool PagatoSafeMoney(const std::string& cartella);
void RitiraRichiestaSafeMoney(const std::string& cartella);

// The machine's part of paying a receipt of `totale` by payment kind `tipo` (1 cash).
// Cash: the old exchange files go, the request is written and `attendi` waits for the
// machine (true: paid); a request not paid is withdrawn and the payment must stop
// (false). Any other kind withdraws a pending request and goes on. Without the
// machine nothing is written and the payment goes on.
bool PagamentoSafeMoney(const std::string& cartella, int tipo, zel::Currency totale,
                        const std::function<bool()>& attendi);
// A receipt cancelled at the till: the machine drops its request.
void AnnullaSafeMoney(const std::string& cartella);

}  // namespace zelvora
