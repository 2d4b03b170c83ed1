#pragma once
#include <firebird/Interface.h>

#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/internal/Fb.h"

namespace zel::db::internal {

struct ConnectionImpl {
    Firebird::IAttachment* att = nullptr;
    Status status;
    ConnectionParams params;
    bool embedded = false;
    int activeTransactions = 0;  // the engine shuts an attachment down if detached under them

    Firebird::IAttachment* Attachment() {
        if (!att) ThrowUsage("the connection is closed");
        return att;
    }

    ~ConnectionImpl() { Detach(); }

    void Detach() noexcept {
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

    void Ended() {
        tra = nullptr;
        --conn->activeTransactions;
    }

    Firebird::ITransaction* Handle(std::string_view sql = {}) {
        if (!tra) ThrowUsage("the transaction is not active", sql);
        return tra;
    }
};

}  // namespace zel::db::internal
