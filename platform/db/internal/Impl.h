#pragma once
#include <firebird/Interface.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/internal/Fb.h"

namespace zel::db::internal {

struct StatementImpl;
// Frees a prepared statement that no Statement holds (Statement.cpp).
void FreeStatement(StatementImpl* s) noexcept;

struct ConnectionImpl {
    Firebird::IAttachment* att = nullptr;
    Status status;
    ConnectionParams params;
    bool embedded = false;
    int activeTransactions = 0;  // the engine shuts an attachment down if detached under them
    // Statements of transactions that reuse them, prepared and idle, newest first,
    // by their text (bounded): preparing costs more than most statements' work.
    std::list<std::pair<std::string, StatementImpl*>> prepared;
    // What callers keep with the attachment (Transaction::AttachmentLocal), by type.
    std::map<std::type_index, std::shared_ptr<void>> locals;

    void ForgetPrepared() noexcept {
        for (auto& e : prepared) FreeStatement(e.second);
        prepared.clear();
    }

    Firebird::IAttachment* Attachment() {
        if (!att) ThrowUsage("the connection is closed");
        return att;
    }

    ~ConnectionImpl() { Detach(); }

    void Detach() noexcept {
        ForgetPrepared();
        locals.clear();
        if (!att) return;
        att->detach(&status);
        if (status.Failed()) {
            status.Wrapper().init();
            att->release();  // the engine frees what is left when the handle goes
        }
        att = nullptr;
    }
};

struct TransactionImpl {
    std::shared_ptr<ConnectionImpl> conn;
    Firebird::ITransaction* tra = nullptr;
    bool active = false;
    bool reusePrepared = false;  // its statements come from and go back to conn->prepared
    // A read-only transaction starts in the engine with its first statement (its
    // parameters kept until then): one that runs none costs no round trip.
    std::vector<unsigned char> pendingTpb;

    void Ended() {
        tra = nullptr;
        active = false;
        pendingTpb.clear();
        --conn->activeTransactions;
    }

    Firebird::ITransaction* Handle(std::string_view sql = {}) {
        if (!active) ThrowUsage("the transaction is not active", sql);
        if (!tra) {
            auto* att = conn->Attachment();
            tra = att->startTransaction(&conn->status, static_cast<unsigned>(pendingTpb.size()), pendingTpb.data());
            conn->status.Check();
            pendingTpb.clear();
        }
        return tra;
    }
};

}  // namespace zel::db::internal
