/*
 * Prepares and runs one Firebird statement and converts between Value and the engine's message
 * buffers. The constructor maps parameter names to slots and reads the metadata, or takes over a
 * statement of the same text kept by the connection; Set, SetAt and Bind fill slots, Execute lays
 * out and writes the input buffer, Next fetches into the output buffer, and getters decode from
 * there. StatementImpl holds this state and uses the connection's shared status object for engine
 * calls. On destruction a reusable statement goes back to the connection, stripped of cursor,
 * values and transaction.
 */
#include "platform/db/Statement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/core/Errors.h"
#include "platform/db/internal/Convert.h"
#include "platform/db/internal/Impl.h"
#include "platform/db/internal/NamedParams.h"

namespace zel::db {

namespace internal {

namespace {

constexpr unsigned kCharsetNone = 0, kCharsetOctets = 1, kCharsetUnicodeFss = 3, kCharsetUtf8 = 4;
constexpr unsigned kBlobSegment = 32768;

// One column or parameter as the metadata describes it: where its value and its null flag lie in
// the message buffer and how to read the bytes. Offsets belong to one metadata object, so the
// slots must be read again whenever the layout is rebuilt.
struct Slot {
    unsigned type = 0;  // SQL_* without the nullable bit
    int subType = 0;
    unsigned length = 0;
    int decimals = 0;   // -scale
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// Firebird gives text lengths in bytes, and this turns them into characters: a VARCHAR(40) in UTF8
// is described as 160 bytes, 160 / 4 = 40.
unsigned BytesPerChar(unsigned charset) {
    switch (charset) {
        case kCharsetUtf8: return 4;
        case kCharsetUnicodeFss: return 3;
        default: return 1;
    }
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

FieldType TypeOf(const Slot& s) {
    switch (s.type) {
        case SQL_BOOLEAN: return FieldType::Boolean;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (s.decimals == 0)
                return s.type == SQL_SHORT ? FieldType::SmallInt : s.type == SQL_LONG ? FieldType::Integer : FieldType::BigInt;
            // Currency carries four decimals, so NUMERIC(15,2) fits and becomes Numeric, while
            // NUMERIC(15,6) would lose digits and is given as Double. Get follows the same split
            // and must stay in step with it.
            return s.decimals <= 4 ? FieldType::Numeric : FieldType::Double;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return FieldType::Double;
        case SQL_TEXT:
        case SQL_VARYING: return FieldType::String;
        case SQL_TYPE_DATE: return FieldType::Date;
        case SQL_TYPE_TIME: return FieldType::Time;
        case SQL_TIMESTAMP: return FieldType::Timestamp;
        case SQL_BLOB: return s.subType == 1 ? FieldType::Text : FieldType::Blob;
        default: return FieldType::Unknown;
    }
}

bool IsInteger(unsigned t) { return t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64; }
bool IsText(unsigned t) { return t == SQL_TEXT || t == SQL_VARYING; }

std::vector<Slot> ReadSlots(Firebird::IMessageMetadata* m, Status& st) {
    std::vector<Slot> slots;
    if (!m) return slots;
    const unsigned n = m->getCount(&st);
    st.Check();
    slots.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        auto& s = slots[i];
        // The lowest bit of a Firebird type marks it nullable. With it cleared, one case per type
        // is enough: 449 and 448 both read as SQL_VARYING.
        s.type = m->getType(&st, i) & ~1u;
        s.subType = m->getSubType(&st, i);
        s.length = m->getLength(&st, i);
        // Firebird scales are negative for decimals; two decimals arrive as -2 and are kept as 2,
        // ready to index kPow10.
        s.decimals = -m->getScale(&st, i);
        s.charset = m->getCharSet(&st, i);
        s.offset = m->getOffset(&st, i);
        s.nullOffset = m->getNullOffset(&st, i);
        st.Check();
    }
    return slots;
}

// Values are copied bytewise because a plain byte buffer may not be read through a pointer to
// another type, whatever its alignment.
template <class T> T Load(const unsigned char* p) { T v; std::memcpy(&v, p, sizeof v); return v; }
template <class T> void Store(unsigned char* p, T v) { std::memcpy(p, &v, sizeof v); }

// CHAR(n) comes padded to its byte length; keep the blanks that belong to the
// n characters and drop the rest.
std::string TrimCharPadding(const char* p, unsigned bytes, unsigned charset) {
    std::string s(p, bytes);
    const unsigned perChar = BytesPerChar(charset);
    if (perChar == 1) return s;
    const size_t declared = bytes / perChar;
    size_t chars = 0;
    // Counts the bytes that start a UTF-8 character. CHAR(3) in UTF8 takes 12 bytes, so "ab"
    // arrives with 10 blanks, 12 characters in all; nine are removed and "ab " remains.
    for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
    while (chars > declared && !s.empty() && s.back() == ' ') {
        s.pop_back();
        --chars;
    }
    return s;
}

void Release(Firebird::IReferenceCounted* p) {
    if (p) p->release();
}

}  // namespace

struct StatementImpl {
    // Empty while the statement waits in the connection's list, which is why conn is kept
    // separately as a plain pointer: the connection owns that list, and a shared pointer back to
    // it would keep both alive for good.
    std::shared_ptr<TransactionImpl> tr;  // keeps the transaction's and connection's state alive
    ConnectionImpl* conn = nullptr;
    std::string sql;

    // Parameters: one slot per distinct name (and per literal "?").
    std::vector<std::string> slotNames;
    // Indexed by slot, not by position. isSet tells a parameter that was set to NULL from one that
    // was never set.
    std::vector<Value> values;
    std::vector<char> isSet;
    // For ":A, ?, :B, :A" the slots are A, nameless, B and this holds 0, 1, 2, 0, so one Set of A
    // reaches both places.
    std::vector<int> posSlot;  // position -> slot

    Firebird::IStatement* stmt = nullptr;
    unsigned stmtType = 0;
    bool hasCursor = false;

    Firebird::IMessageMetadata* inDescribed = nullptr;
    Firebird::IMessageMetadata* inMeta = nullptr;  // inDescribed, or a copy with text in place of other types
    std::vector<Slot> inDescribedSlots, inSlots;
    // Together with inMeta this says which layout inBuf now has; LayoutInput compares against it
    // to avoid a rebuild.
    std::vector<unsigned> inOverride;  // per position: 0, or the VARCHAR byte length sent instead
    std::vector<unsigned> scratch;
    std::vector<unsigned char> inBuf;

    Firebird::IMessageMetadata* outMeta = nullptr;
    std::vector<Slot> outSlots;
    std::vector<FieldInfo> fields;
    std::unordered_map<std::string, int> fieldIndex;
    std::vector<std::string> upperNames;  // for the short linear search most statements need
    std::vector<unsigned char> outBuf;

    bool reusable = false;  // goes back to conn->prepared when its Statement ends

    Firebird::IResultSet* rs = nullptr;
    bool hasRow = false;
    // Set by Execute for a statement that returns its outputs at once, so that the first Next
    // hands them out instead of running the statement a second time.
    bool outputsPending = false;  // non-cursor outputs not yet handed out by Next()
    std::uint64_t affected = 0;
    bool affectedPending = false;

    ~StatementImpl() {
        // The cursor goes before the statement it was opened from. The members are destroyed after
        // this body, so tr still keeps the connection alive if it is set.
        CloseCursorNoThrow();
        if (stmt) {
            // A successful free also gives up the interface; after a failure the reference is
            // still ours and must be released. The shared status is cleared so the error does not
            // stick to the next call.
            stmt->free(&conn->status);
            if (conn->status.Failed()) {
                conn->status.Wrapper().init();
                stmt->release();
            }
        }
        // Without overrides inMeta is the same object as inDescribed and must be released just
        // once.
        if (inMeta != inDescribed) Release(inMeta);
        Release(inDescribed);
        Release(outMeta);
    }

    Status& St() { return conn->status; }

    // Leaves early when no cursor is open, so the outputs of a non-cursor statement stay readable.
    // On failure it releases the result set by hand and clears the status, as the destructor does
    // for the statement.
    void CloseCursorNoThrow() noexcept {
        if (!rs) return;
        rs->close(&conn->status);
        if (conn->status.Failed()) {
            conn->status.Wrapper().init();
            rs->release();
        }
        rs = nullptr;
        hasRow = false;
    }

    // Names a parameter for messages, as ":NAME" or, for a literal "?", as its position counted
    // from 1.
    std::string PositionName(size_t pos) const {
        const auto& n = slotNames[static_cast<size_t>(posSlot[pos])];
        return n.empty() ? "#" + std::to_string(pos + 1) : ":" + n;
    }

    // usage separates a call that passes the wrong kind of value from a value that does not fit.
    [[noreturn]] void ParamError(size_t pos, const std::string& what, bool usage) const {
        const std::string msg = "parameter " + PositionName(pos) + ": " + what;
        if (usage) ThrowUsage(msg, sql);
        ThrowData(msg, sql);
    }

    // ---- input
    unsigned OverrideFor(size_t pos, const Value& v) const {
        const Slot& s = inDescribedSlots[pos];
        const std::string* text = v.GetIf<std::string>();
        if (!text || s.type == SQL_BLOB || s.type == SQL_NULL) return 0;
        const auto len = static_cast<unsigned>(std::max<size_t>(text->size(), 1));
        if (IsText(s.type) && len <= s.length) return 0;
        if (len > 32765) ParamError(pos, "text longer than 32765 bytes", false);
        // Rounds up to a multiple of 64: 70 bytes give (70 + 63) / 64 * 64 = 128. The cap matters
        // near the top, where 32765 would round to 32768.
        return std::min(32765u, (len + 63) / 64 * 64);  // few distinct layouts: fewer rebuilds
    }

    // Makes inMeta, inSlots and inBuf fit the current values and must run before WriteParam, whose
    // offsets come from them. It also refuses to go on while a parameter has no value.
    void LayoutInput() {
        const size_t n = inDescribedSlots.size();
        std::vector<unsigned>& wanted = scratch;
        wanted.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const size_t slot = static_cast<size_t>(posSlot[i]);
            if (!isSet[slot]) ParamError(i, "no value given", true);
            wanted[i] = OverrideFor(i, values[slot]);
        }
        // Running again with values of similar length ends here and keeps the buffer; the rest is
        // needed the first time and when an override changes.
        if (wanted == inOverride && inMeta) return;
        Firebird::IMessageMetadata* meta = inDescribed;
        if (std::any_of(wanted.begin(), wanted.end(), [](unsigned w) { return w != 0; })) {
            auto& st = St();
            Firebird::IMetadataBuilder* b = inDescribed->getBuilder(&st);
            st.Check(sql);
            for (unsigned i = 0; i < n; ++i) {
                if (!wanted[i]) continue;
                const Slot& s = inDescribedSlots[i];
                // The + 1 sets the nullable bit again. A text parameter keeps its own character
                // set; other types get UTF8.
                b->setType(&st, i, SQL_VARYING + 1);
                b->setSubType(&st, i, 0);
                b->setScale(&st, i, 0);
                b->setCharSet(&st, i, IsText(s.type) ? s.charset : kCharsetUtf8);
                b->setLength(&st, i, wanted[i]);
                if (st.Failed()) { b->release(); st.Throw(sql); }
            }
            meta = b->getMetadata(&st);
            b->release();
            st.Check(sql);
        }
        // The old layout is released after the new one exists, so a failure in the builder leaves
        // the former one whole.
        if (inMeta && inMeta != inDescribed) Release(inMeta);
        inMeta = meta;
        inSlots = ReadSlots(inMeta, St());
        auto& st = St();
        const unsigned len = inMeta ? inMeta->getMessageLength(&st) : 0;
        st.Check(sql);
        inBuf.assign(len, 0);
        inOverride = wanted;
    }

    // Stores the bytes as a new blob in the current transaction and returns the id that goes into
    // the message. 70000 bytes are written as segments of 32768, 32768 and 4464; empty data gives
    // a blob without segments, which is not NULL.
    ISC_QUAD CreateBlob(std::string_view data) {
        auto& st = St();
        ISC_QUAD id{};
        Firebird::IBlob* blob = conn->Attachment()->createBlob(&st, tr->Handle(sql), &id, 0, nullptr);
        st.Check(sql);
        for (size_t off = 0; off < data.size(); off += kBlobSegment) {
            const auto chunk = static_cast<unsigned>(std::min<size_t>(kBlobSegment, data.size() - off));
            blob->putSegment(&st, chunk, data.data() + off);
            if (st.Failed()) {
                // Cancelling uses its own status object, because the connection's still holds the
                // error to be thrown.
                Status other;
                blob->cancel(&other);
                if (other.Failed()) blob->release();
                st.Throw(sql);
            }
        }
        blob->close(&st);
        // A successful close gives up the interface, so it is released by hand just in the failing
        // case.
        if (st.Failed()) {
            blob->release();
            st.Throw(sql);
        }
        return id;
    }

    // Gives the integer that Firebird stores for a number with the given decimals: true becomes
    // 100 for two decimals, and the Currency 12.34, raw 123400, becomes 1234. Strings do not get
    // here, since OverrideFor has turned their slot into VARCHAR.
    std::int64_t ScaledFrom(size_t pos, const Value& v, int decimals) const {
        std::optional<std::int64_t> r;
        if (auto* b = v.GetIf<bool>()) r = Rescale(*b ? 1 : 0, 0, decimals);
        else if (auto* i = v.GetIf<std::int64_t>()) r = Rescale(*i, 0, decimals);
        else if (auto* c = v.GetIf<Currency>()) r = Rescale(c->Raw(), 4, decimals);
        else if (auto* d = v.GetIf<double>()) {
            const double x = *d * static_cast<double>(kPow10[decimals]);
            // The bound lies just under the int64 limit of about 9.223e18, beyond which llround
            // has no defined result. Halves round away from zero: 0.5 with no decimals gives 1.
            if (std::isfinite(x) && std::fabs(x) < 9.2e18) r = std::llround(x);
        } else {
            ParamError(pos, "a number is needed", true);
        }
        if (!r) ParamError(pos, "value out of range", false);
        return *r;
    }

    // Writes one value into inBuf at the place inSlots names. The null flag is written on each
    // run, because the buffer still holds that of the run before; for NULL the data bytes are left
    // as they are and the engine ignores them.
    void WriteParam(size_t pos, const Value& v) {
        const Slot& s = inSlots[pos];
        unsigned char* p = inBuf.data() + s.offset;
        Store<short>(inBuf.data() + s.nullOffset, v.IsNull() ? -1 : 0);
        if (v.IsNull() || s.type == SQL_NULL) return;
        switch (s.type) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                const std::int64_t x = ScaledFrom(pos, v, s.decimals);
                if (s.type == SQL_SHORT) {
                    // The check applies to the scaled number: 400 in a SMALLINT with two decimals
                    // is 40000, above 32767, and raises.
                    if (x < INT16_MIN || x > INT16_MAX) ParamError(pos, "value out of range", false);
                    Store<std::int16_t>(p, static_cast<std::int16_t>(x));
                } else if (s.type == SQL_LONG) {
                    if (x < INT32_MIN || x > INT32_MAX) ParamError(pos, "value out of range", false);
                    Store<std::int32_t>(p, static_cast<std::int32_t>(x));
                } else {
                    Store<std::int64_t>(p, x);
                }
                return;
            }
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x;
                if (auto* d = v.GetIf<double>()) x = *d;
                else if (auto* i = v.GetIf<std::int64_t>()) x = static_cast<double>(*i);
                else if (auto* c = v.GetIf<Currency>()) x = c->ToDouble();
                else if (auto* b = v.GetIf<bool>()) x = *b ? 1 : 0;
                else ParamError(pos, "a number is needed", true);
                if (s.type == SQL_FLOAT) Store<float>(p, static_cast<float>(x));
                else Store<double>(p, x);
                return;
            }
            case SQL_TEXT:
            case SQL_VARYING: {
                std::string text;
                if (auto* str = v.GetIf<std::string>()) text = *str;
                else if (auto* by = v.GetIf<Bytes>()) text.assign(by->begin(), by->end());
                else if (auto* i = v.GetIf<std::int64_t>()) text = std::to_string(*i);
                else if (auto* c = v.GetIf<Currency>()) text = ScaledToString(c->Raw(), 4);
                else if (auto* d = v.GetIf<double>()) text = DoubleToString(*d);
                else if (auto* b = v.GetIf<bool>()) text = *b ? "TRUE" : "FALSE";
                else ParamError(pos, "a date cannot be sent as text", true);
                // Strings already had their slot widened where needed, so this mainly catches
                // bytes and numbers written as text, which keep the described length.
                if (text.size() > s.length) ParamError(pos, "text too long (" + std::to_string(text.size()) + " bytes, at most " + std::to_string(s.length) + ")", false);
                if (s.type == SQL_VARYING) {
                    // A VARCHAR is a two-byte length followed by the text; a CHAR has no length
                    // and is filled to its full size, with zeros for OCTETS and blanks otherwise.
                    Store<std::uint16_t>(p, static_cast<std::uint16_t>(text.size()));
                    std::memcpy(p + 2, text.data(), text.size());
                } else {
                    std::memcpy(p, text.data(), text.size());
                    std::memset(p + text.size(), s.charset == kCharsetOctets ? 0 : ' ', s.length - text.size());
                }
                return;
            }
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
            case SQL_TIMESTAMP: {
                double x;
                if (auto* t = v.GetIf<TDateTime>()) x = t->Val;
                else if (auto* d = v.GetIf<double>()) x = *d;
                else ParamError(pos, "a date or time is needed", true);
                ISC_DATE date;
                ISC_TIME time;
                FromTDateTime(x, date, time, sql);
                if (s.type == SQL_TYPE_DATE) Store<ISC_DATE>(p, date);
                else if (s.type == SQL_TYPE_TIME) Store<ISC_TIME>(p, time);
                else Store<ISC_TIMESTAMP>(p, ISC_TIMESTAMP{date, time});
                return;
            }
            case SQL_BOOLEAN: {
                bool x;
                if (auto* b = v.GetIf<bool>()) x = *b;
                else if (auto* i = v.GetIf<std::int64_t>()) x = *i != 0;
                else ParamError(pos, "a boolean is needed", true);
                Store<FB_BOOLEAN>(p, x ? FB_TRUE : FB_FALSE);
                return;
            }
            case SQL_BLOB: {
                // The message carries a blob's id, so the content is written to the engine first,
                // again on each Execute.
                ISC_QUAD id;
                if (auto* str = v.GetIf<std::string>()) id = CreateBlob(*str);
                else if (auto* by = v.GetIf<Bytes>())
                    id = CreateBlob(std::string_view(reinterpret_cast<const char*>(by->data()), by->size()));
                else ParamError(pos, "text or bytes are needed for a BLOB", true);
                Store<ISC_QUAD>(p, id);
                return;
            }
            default:
                ParamError(pos, "unsupported parameter type " + std::to_string(s.type), true);
        }
    }

    // The layout comes first since it moves the offsets. A slot used at several positions is
    // written once for each of them.
    void PrepareInput() {
        if (inDescribedSlots.empty()) return;
        LayoutInput();
        for (size_t i = 0; i < inSlots.size(); ++i) WriteParam(i, values[static_cast<size_t>(posSlot[i])]);
    }

    // ---- output
    const Slot& Row(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= outSlots.size())
            ThrowUsage("field index " + std::to_string(index) + " out of range", sql);
        if (!hasRow) ThrowUsage("no current row", sql);
        return outSlots[static_cast<size_t>(index)];
    }

    bool Null(const Slot& s) const { return Load<short>(outBuf.data() + s.nullOffset) != 0; }
    const unsigned char* Data(const Slot& s) const { return outBuf.data() + s.offset; }

    // For integer types alone: whatever is neither SHORT nor LONG is read as eight bytes. The
    // result is unscaled, so 12.34 with two decimals is 1234.
    std::int64_t RawInt(const Slot& s) const {
        const unsigned char* p = Data(s);
        switch (s.type) {
            case SQL_SHORT: return Load<std::int16_t>(p);
            case SQL_LONG: return Load<std::int32_t>(p);
            default: return Load<std::int64_t>(p);
        }
    }

    // VARCHAR states its own length. A CHAR of OCTETS is binary and returned whole; other CHARs
    // lose the padding beyond their declared characters.
    std::string Text(const Slot& s) const {
        const unsigned char* p = Data(s);
        if (s.type == SQL_VARYING) {
            const auto len = Load<std::uint16_t>(p);
            return std::string(reinterpret_cast<const char*>(p + 2), len);
        }
        if (s.charset == kCharsetOctets) return std::string(reinterpret_cast<const char*>(p), s.length);
        return TrimCharPadding(reinterpret_cast<const char*>(p), s.length, s.charset);
    }

    // The row holds a blob's id, and the content is fetched anew on each call, so a caller who
    // needs it twice should keep the result. The transaction must still be there to open it.
    std::string BlobData(const Slot& s) const {
        // Reading changes the shared status object, which the const of this method would otherwise
        // forbid.
        auto& st = const_cast<StatementImpl*>(this)->St();
        ISC_QUAD id = Load<ISC_QUAD>(Data(s));
        Firebird::IBlob* blob = conn->Attachment()->openBlob(&st, tr->Handle(sql), &id, 0, nullptr);
        st.Check(sql);
        std::string out;
        std::vector<char> buf(kBlobSegment);
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&st, static_cast<unsigned>(buf.size()), buf.data(), &got);
            // RESULT_SEGMENT means the segment is larger than the buffer and continues in the next
            // call. The pieces are joined the same way in both cases, so segment borders do not
            // show in the result.
            if (r == Firebird::IStatus::RESULT_OK || r == Firebird::IStatus::RESULT_SEGMENT) {
                out.append(buf.data(), got);
                continue;
            }
            if (r == Firebird::IStatus::RESULT_NO_DATA) break;
            std::string keep = sql;
            blob->release();
            st.Throw(keep);
        }
        blob->close(&st);
        if (st.Failed()) {
            blob->release();
            st.Throw(sql);
        }
        return out;
    }

    double DateTimeVal(const Slot& s) const {
        const unsigned char* p = Data(s);
        switch (s.type) {
            case SQL_TYPE_DATE: return ToTDateTime(Load<ISC_DATE>(p), 0);
            case SQL_TYPE_TIME: return ToTDateTime(kIscDateOffset, Load<ISC_TIME>(p));
            default: {
                auto ts = Load<ISC_TIMESTAMP>(p);
                return ToTDateTime(ts.timestamp_date, ts.timestamp_time);
            }
        }
    }

    [[noreturn]] void FieldError(int index, const std::string& what, bool usage = true) const {
        const std::string msg = "field " + fields[static_cast<size_t>(index)].name + ": " + what;
        if (usage) ThrowUsage(msg, sql);
        ThrowData(msg, sql);
    }
};

// StatementImpl is complete in this source alone, so code that holds just a pointer to it has to
// delete through here.
void FreeStatement(StatementImpl* s) noexcept { delete s; }

namespace {

constexpr std::size_t kPreparedKept = 128;

// A block can run DDL inside itself, yet the engine does not report its type as DDL, so it is
// recognised by its text. 13 is the length of "EXECUTE BLOCK".
bool IsExecuteBlock(std::string_view sql) {
    const auto p = sql.find_first_not_of(" \t\r\n");
    if (p == std::string_view::npos) return false;
    std::string head(sql.substr(p, 13));
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return head == "EXECUTE BLOCK";
}

// Matches the text exactly, letter case and blanks included. The entry leaves the list, so two
// Statements of equal text alive at once never share a cursor or values; the second one prepares
// its own.
StatementImpl* TakePrepared(ConnectionImpl& c, std::string_view sql) {
    for (auto it = c.prepared.begin(); it != c.prepared.end(); ++it)
        if (it->first == sql) {
            StatementImpl* s = it->second;
            c.prepared.erase(it);
            return s;
        }
    return nullptr;
}

// Back to the connection, ready for the next Statement of the same text: no
// cursor, no parameter set, no transaction.
void ReturnPrepared(std::unique_ptr<StatementImpl> s) noexcept {
    // With the connection or its attachment gone there is nowhere to keep the statement, and it is
    // freed on return.
    if (!s->reusable || !s->tr || !s->tr->conn || !s->tr->conn->att) return;
    const std::shared_ptr<ConnectionImpl> conn = s->tr->conn;  // may be the last owner: freed after the push
    // Done while tr is still set: the cursor belongs to that transaction, and the kept statement
    // must not hold on to it.
    s->CloseCursorNoThrow();
    // Frees long strings and blobs and makes the next user set each parameter again. The input
    // layout stays, so values of similar length need no rebuild.
    std::fill(s->values.begin(), s->values.end(), Value{});
    std::fill(s->isSet.begin(), s->isSet.end(), 0);
    s->hasRow = false;
    s->outputsPending = false;
    s->affected = 0;
    s->affectedPending = false;
    s->tr.reset();
    try {
        conn->prepared.emplace_front(s->sql, s.get());
    } catch (...) {
        return;  // not kept: freed here
    }
    s.release();
    // New entries go to the front, so the one at the back was returned longest ago. The 129th
    // pushes it out.
    if (conn->prepared.size() > kPreparedKept) {
        FreeStatement(conn->prepared.back().second);
        conn->prepared.pop_back();
    }
}

}  // namespace

}  // namespace internal

using internal::Slot;
using internal::StatementImpl;

Statement::Statement(Transaction& transaction, std::string_view sql) {
    const auto& tr = transaction.Impl();
    // Without an active transaction the kept statement is left in the list, and the normal path
    // below deals with the transaction handle.
    if (tr->reusePrepared && tr->active) {
        if (StatementImpl* kept = internal::TakePrepared(*tr->conn, sql)) {
            impl_.reset(kept);
            impl_->tr = tr;
            return;
        }
    }
    impl_ = std::make_unique<StatementImpl>();
    auto& d = *impl_;
    d.tr = transaction.Impl();
    d.conn = d.tr->conn.get();
    d.sql = std::string(sql);
    auto parsed = internal::ParseNamedParams(sql);
    // Each distinct name gets one slot, whereas each "?" gets its own, because an empty name skips
    // the search. The names must arrive in upper case, since Set looks them up that way.
    for (const auto& name : parsed.positions) {
        int slot = -1;
        if (!name.empty()) {
            auto it = std::find(d.slotNames.begin(), d.slotNames.end(), name);
            if (it != d.slotNames.end()) slot = static_cast<int>(it - d.slotNames.begin());
        }
        if (slot < 0) {
            slot = static_cast<int>(d.slotNames.size());
            d.slotNames.push_back(name);
        }
        d.posSlot.push_back(slot);
    }
    d.values.resize(d.slotNames.size());
    d.isSet.assign(d.slotNames.size(), 0);

    auto& st = d.St();
    // If anything from here on throws, ~Statement does not run; impl_ then frees the half-built
    // statement directly and it never enters the connection's list.
    d.stmt = d.conn->Attachment()->prepare(&st, d.tr->Handle(d.sql), static_cast<unsigned>(parsed.sql.size()),
                                           parsed.sql.c_str(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.Check(d.sql);
    d.stmtType = d.stmt->getType(&st);
    if (d.stmtType == isc_info_sql_stmt_ddl || internal::IsExecuteBlock(d.sql)) {
        // Statements kept prepared would hold the objects this one may change.
        d.conn->ForgetPrepared();
    } else {
        // Restricted to queries, data changes and procedure calls; other kinds of statement are
        // freed when their Statement ends.
        d.reusable = d.tr->reusePrepared &&
                     (d.stmtType == isc_info_sql_stmt_select || d.stmtType == isc_info_sql_stmt_insert ||
                      d.stmtType == isc_info_sql_stmt_update || d.stmtType == isc_info_sql_stmt_delete ||
                      d.stmtType == isc_info_sql_stmt_exec_procedure || d.stmtType == isc_info_sql_stmt_select_for_upd);
    }
    const unsigned flags = d.stmt->getFlags(&st);
    d.hasCursor = (flags & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
    d.inDescribed = d.stmt->getInputMetadata(&st);
    st.Check(d.sql);
    d.outMeta = d.stmt->getOutputMetadata(&st);
    st.Check(d.sql);
    d.inDescribedSlots = internal::ReadSlots(d.inDescribed, st);
    // Values are matched to the engine's parameters purely by position through posSlot, so a
    // different count would read past it or fill the wrong parameter.
    if (d.inDescribedSlots.size() != d.posSlot.size())
        internal::ThrowUsage("the statement has " + std::to_string(d.inDescribedSlots.size()) +
                                 " parameters, the text names " + std::to_string(d.posSlot.size()),
                             d.sql);
    d.outSlots = internal::ReadSlots(d.outMeta, st);
    const unsigned outLen = d.outMeta ? d.outMeta->getMessageLength(&st) : 0;
    st.Check(d.sql);
    d.outBuf.assign(outLen, 0);
    d.fields.reserve(d.outSlots.size());
    for (unsigned i = 0; i < d.outSlots.size(); ++i) {
        const Slot& s = d.outSlots[i];
        FieldInfo f;
        f.name = d.outMeta->getAlias(&st, i);
        f.relation = d.outMeta->getRelation(&st, i);
        f.nullable = d.outMeta->isNullable(&st, i);
        st.Check(d.sql);
        f.type = internal::TypeOf(s);
        f.scale = internal::IsInteger(s.type) ? s.decimals : 0;
        // Text is measured in characters, so 160 bytes of UTF8 give 40; other types report their
        // byte length.
        f.size = internal::IsText(s.type) ? static_cast<int>(s.length / internal::BytesPerChar(s.charset))
                                          : static_cast<int>(s.length);
        // emplace keeps the first of two equal names, the same one the linear search in FindField
        // meets first.
        d.fieldIndex.emplace(internal::Upper(f.name), static_cast<int>(i));
        d.upperNames.push_back(internal::Upper(f.name));
        d.fields.push_back(std::move(f));
    }
}

Statement::~Statement() {
    // A moved-from Statement has no impl_. One that is not reusable is deleted by the unique_ptr
    // afterwards.
    if (impl_ && impl_->reusable) internal::ReturnPrepared(std::move(impl_));
}
Statement::Statement(Statement&&) noexcept = default;
// Assignment deletes the statement the target held before; handing one back to the connection
// happens in the destructor alone.
Statement& Statement::operator=(Statement&&) noexcept = default;

// The name is matched without regard to case and with or without its colon. Values stay set across
// Execute calls, so a loop needs to set just the ones that change.
Statement& Statement::Set(std::string_view name, const Value& value) {
    auto& d = *impl_;
    std::string key = internal::Upper(name);
    if (!key.empty() && key[0] == ':') key.erase(0, 1);
    auto it = std::find(d.slotNames.begin(), d.slotNames.end(), key);
    // The nameless slots of "?" have an empty name, so an empty key would find one of them; it is
    // refused, and SetAt is the way to reach these.
    if (key.empty() || it == d.slotNames.end()) internal::ThrowUsage("unknown parameter :" + key, d.sql);
    const auto slot = static_cast<size_t>(it - d.slotNames.begin());
    d.values[slot] = value;
    d.isSet[slot] = 1;
    return *this;
}

Statement& Statement::Bind(const Params& params) {
    for (const auto& [name, value] : params) Set(name, value);
    return *this;
}

// Positions count from 0. Where a name occurs several times they share a slot, so setting one of
// its positions sets them all.
Statement& Statement::SetAt(std::size_t position, const Value& value) {
    auto& d = *impl_;
    if (position >= d.posSlot.size())
        internal::ThrowUsage("parameter position " + std::to_string(position) + " out of range", d.sql);
    const auto slot = static_cast<size_t>(d.posSlot[position]);
    d.values[slot] = value;
    d.isSet[slot] = 1;
    return *this;
}

// Expects the bare name: unlike Set it does not strip a leading colon.
bool Statement::HasParam(std::string_view name) const {
    const auto key = internal::Upper(name);
    return !key.empty() && std::find(impl_->slotNames.begin(), impl_->slotNames.end(), key) != impl_->slotNames.end();
}

// Distinct names in the order of their first use, in the form the parser gave them.
std::vector<std::string> Statement::ParamNames() const {
    std::vector<std::string> out;
    for (const auto& n : impl_->slotNames)
        if (!n.empty()) out.push_back(n);
    return out;
}

// Sends the current values and starts a new run. A statement with a cursor just gets it opened,
// and rows come with Next; others run completely here, and their outputs are readable straight
// away, before any Next.
void Statement::Execute() {
    auto& d = *impl_;
    d.CloseCursorNoThrow();
    d.outputsPending = false;
    d.hasRow = false;
    // Fetched before the input is prepared, because BLOB parameters are written under this
    // transaction.
    auto* tra = d.tr->Handle(d.sql);
    d.PrepareInput();
    auto& st = d.St();
    auto* inMeta = d.inSlots.empty() ? nullptr : d.inMeta;
    void* inBuf = d.inSlots.empty() ? nullptr : d.inBuf.data();
    d.affected = 0;
    d.affectedPending = false;
    if (d.hasCursor) {
        d.rs = d.stmt->openCursor(&st, tra, inMeta, inBuf, d.outMeta, 0);
        st.Check(d.sql);
        return;
    }
    const bool hasOut = !d.outSlots.empty();
    d.stmt->execute(&st, tra, inMeta, inBuf, hasOut ? d.outMeta : nullptr, hasOut ? d.outBuf.data() : nullptr);
    st.Check(d.sql);
    d.affectedPending = true;  // asked of the engine only when wanted: it costs a round of info
    d.hasRow = hasOut;
    d.outputsPending = hasOut;
}

// Executes on demand, so a plain loop over Next needs no Execute before it. After it has returned
// false the state is that of a statement not yet run, and a further call would run it again; loops
// must stop at the first false.
bool Statement::Next() {
    auto& d = *impl_;
    if (!d.hasCursor) {
        // Outputs that Execute left pending count as one row: the first Next returns true for
        // them, the second drops the row and returns false.
        if (d.outputsPending) {
            d.outputsPending = false;
            return true;
        }
        if (d.hasRow) {  // outputs already handed out
            d.hasRow = false;
            return false;
        }
        Execute();
        d.outputsPending = false;
        return d.hasRow;
    }
    if (!d.rs) Execute();
    auto& st = d.St();
    const int r = d.rs->fetchNext(&st, d.outBuf.data());
    st.Check(d.sql);
    if (r == Firebird::IStatus::RESULT_OK) {
        d.hasRow = true;
        // For a cursor RowsAffected therefore gives the rows fetched so far, not the size of the
        // whole result.
        ++d.affected;
        return true;
    }
    // Closed as soon as the rows run out, which also ends access to the last row.
    d.CloseCursorNoThrow();
    return false;
}

void Statement::CloseCursor() { impl_->CloseCursorNoThrow(); }
// Asks the engine once after each Execute and remembers the answer; the flag is cleared before
// asking, so a failed request is not repeated but counts as 0.
std::uint64_t Statement::RowsAffected() const {
    auto& d = *impl_;
    if (d.affectedPending) {
        d.affectedPending = false;
        auto& st = d.St();
        d.affected = d.stmt->getAffectedRecords(&st);
        if (st.Failed()) {  // not every statement counts rows
            st.Wrapper().init();
            d.affected = 0;
        }
    }
    return d.affected;
}
bool Statement::HasResultSet() const { return impl_->hasCursor; }
int Statement::FieldCount() const { return static_cast<int>(impl_->fields.size()); }

const FieldInfo& Statement::Field(int index) const {
    if (index < 0 || index >= FieldCount())
        internal::ThrowUsage("field index " + std::to_string(index) + " out of range", impl_->sql);
    return impl_->fields[static_cast<size_t>(index)];
}

int Statement::FindField(std::string_view name) const {
    const auto& names = impl_->upperNames;
    // Short lists are searched in place without building an upper-case copy of the name; longer
    // ones use the map. Both give the first field of a repeated name, or -1.
    if (names.size() <= 16) {
        for (size_t i = 0; i < names.size(); ++i) {
            const auto& n = names[i];
            if (n.size() == name.size() &&
                std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                    return a == std::toupper(static_cast<unsigned char>(b));
                }))
                return static_cast<int>(i);
        }
        return -1;
    }
    auto it = impl_->fieldIndex.find(internal::Upper(name));
    return it == impl_->fieldIndex.end() ? -1 : it->second;
}

int Statement::FieldIndex(std::string_view name) const {
    const int i = FindField(name);
    if (i < 0) internal::ThrowUsage("unknown field " + std::string(name), impl_->sql);
    return i;
}

bool Statement::IsNull(int index) const {
    return impl_->Null(impl_->Row(index));
}

// Gives the value in the type TypeOf announces for the field. Integers without decimals stay int64
// whatever their width, and text blobs come as strings, other blobs as Bytes.
Value Statement::Get(int index) const {
    const auto& d = *impl_;
    const Slot& s = d.Row(index);
    if (d.Null(s)) return Value{};
    switch (s.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const std::int64_t raw = d.RawInt(s);
            if (s.decimals == 0) return Value(raw);
            // Brings the number to Currency's four decimals: 12.34 with two decimals is raw 1234,
            // times 10^(4-2) = 123400.
            if (s.decimals <= 4) return Value(Currency::FromRaw(raw * internal::kPow10[4 - s.decimals]));
            return Value(static_cast<double>(raw) / static_cast<double>(internal::kPow10[s.decimals]));
        }
        case SQL_FLOAT: return Value(static_cast<double>(internal::Load<float>(d.Data(s))));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return Value(internal::Load<double>(d.Data(s)));
        case SQL_TEXT:
        case SQL_VARYING: return Value(d.Text(s));
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP: return Value(TDateTime{d.DateTimeVal(s)});
        case SQL_BOOLEAN: return Value(internal::Load<FB_BOOLEAN>(d.Data(s)) != FB_FALSE);
        case SQL_BLOB: {
            std::string data = d.BlobData(s);
            if (s.subType == 1) return Value(std::move(data));
            return Value(Bytes(data.begin(), data.end()));
        }
        default: d.FieldError(index, "unsupported type " + std::to_string(s.type));
    }
}

// NULL reads as false, and a number as true unless it is zero; its decimals do not matter for
// that, so the raw value is enough.
bool Statement::GetBool(int index) const {
    const auto& d = *impl_;
    const Slot& s = d.Row(index);
    if (d.Null(s)) return false;
    if (s.type == SQL_BOOLEAN) return internal::Load<FB_BOOLEAN>(d.Data(s)) != FB_FALSE;
    if (internal::IsInteger(s.type)) return d.RawInt(s) != 0;
    d.FieldError(index, "not a boolean");
}

// NULL reads as 0; use IsNull where the difference counts. Text must be a whole integer apart from
// blanks around it.
std::int64_t Statement::GetInt64(int index) const {
    const auto& d = *impl_;
    const Slot& s = d.Row(index);
    if (d.Null(s)) return 0;
    switch (s.type) {
        case SQL_SHORT:
        case SQL_LONG:
        // Taking decimals away can only make the number smaller, so the result is used without the
        // range check GetCurrency makes.
        case SQL_INT64: return *internal::Rescale(d.RawInt(s), s.decimals, 0);
        case SQL_BOOLEAN: return internal::Load<FB_BOOLEAN>(d.Data(s)) != FB_FALSE;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            const double x = GetDouble(index);
            // llround is undefined outside int64, so NaN, infinity and values close to the limit
            // raise first.
            if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) d.FieldError(index, "value out of range", false);
            return std::llround(x);
        }
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_BLOB: {
            std::string t = GetString(index);
            const auto b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
            std::int64_t v = 0;
            if (b != std::string::npos) {
                auto [ptr, ec] = std::from_chars(t.data() + b, t.data() + e + 1, v);
                // The parse must reach the last nonblank character: "12 " from a padded CHAR gives
                // 12, while "12a" and a blank text raise.
                if (ec == std::errc() && ptr == t.data() + e + 1) return v;
            }
            d.FieldError(index, "'" + t + "' is not an integer", false);
        }
        default: d.FieldError(index, "not a number");
    }
}

int Statement::GetInt(int index) const {
    const std::int64_t v = GetInt64(index);
    if (v < INT32_MIN || v > INT32_MAX) impl_->FieldError(index, "value out of range for an integer", false);
    return static_cast<int>(v);
}

// Dates and times come as their TDateTime day number, and NULL as 0.0. Text is parsed with a point
// as the decimal sign whatever the locale.
double Statement::GetDouble(int index) const {
    const auto& d = *impl_;
    const Slot& s = d.Row(index);
    if (d.Null(s)) return 0.0;
    switch (s.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return static_cast<double>(d.RawInt(s)) / static_cast<double>(internal::kPow10[s.decimals]);
        case SQL_FLOAT: return internal::Load<float>(d.Data(s));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return internal::Load<double>(d.Data(s));
        case SQL_BOOLEAN: return internal::Load<FB_BOOLEAN>(d.Data(s)) != FB_FALSE ? 1.0 : 0.0;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP: return d.DateTimeVal(s);
        case SQL_TEXT:
        case SQL_VARYING: {
            std::string t = d.Text(s);
            const auto b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
            double v = 0;
            if (b != std::string::npos) {
                auto [ptr, ec] = std::from_chars(t.data() + b, t.data() + e + 1, v);
                if (ec == std::errc() && ptr == t.data() + e + 1) return v;
            }
            d.FieldError(index, "'" + t + "' is not a number", false);
        }
        default: d.FieldError(index, "not a number");
    }
}

Currency Statement::GetCurrency(int index) const {
    const auto& d = *impl_;
    const Slot& s = d.Row(index);
    if (d.Null(s)) return Currency{};
    switch (s.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            // Widening to four decimals can overflow: 10^15 in a BIGINT would need 10^19, beyond
            // the int64 limit, and raises.
            auto r = internal::Rescale(d.RawInt(s), s.decimals, 4);
            if (!r) d.FieldError(index, "value out of the Currency range", false);
            return Currency::FromRaw(*r);
        }
        // 10000 is the raw form of 1.0000.
        case SQL_BOOLEAN: return Currency::FromRaw(internal::Load<FB_BOOLEAN>(d.Data(s)) != FB_FALSE ? 10000 : 0);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            try {
                return Currency::FromDouble(GetDouble(index));
            } catch (const zel::Error& e) {
                d.FieldError(index, e.what(), false);
            }
        case SQL_TEXT:
        case SQL_VARYING: {
            std::string t = d.Text(s);
            if (auto c = Currency::TryParse(t)) return *c;
            d.FieldError(index, "'" + t + "' is not an amount", false);
        }
        default: d.FieldError(index, "not a number");
    }
}

// Gives a text for each supported type, with numbers keeping their exact decimals and dates in
// year-month-day order. NULL and an empty text both come back empty, and times show whole seconds.
std::string Statement::GetString(int index) const {
    const auto& d = *impl_;
    const Slot& s = d.Row(index);
    if (d.Null(s)) return {};
    switch (s.type) {
        case SQL_TEXT:
        case SQL_VARYING: return d.Text(s);
        case SQL_BLOB: return d.BlobData(s);
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: return internal::ScaledToString(d.RawInt(s), s.decimals);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return internal::DoubleToString(GetDouble(index));
        case SQL_BOOLEAN: return internal::Load<FB_BOOLEAN>(d.Data(s)) != FB_FALSE ? "TRUE" : "FALSE";
        case SQL_TYPE_DATE: return FormatDateTime("yyyy-mm-dd", TDateTime{d.DateTimeVal(s)});
        case SQL_TYPE_TIME: return FormatDateTime("hh:nn:ss", TDateTime{d.DateTimeVal(s)});
        case SQL_TIMESTAMP: return FormatDateTime("yyyy-mm-dd hh:nn:ss", TDateTime{d.DateTimeVal(s)});
        default: d.FieldError(index, "unsupported type " + std::to_string(s.type));
    }
}

// A floating-point field is taken as a day number, the form TDateTime itself uses. Text is not
// parsed here and raises, as do integers.
TDateTime Statement::GetDateTime(int index) const {
    const auto& d = *impl_;
    const Slot& s = d.Row(index);
    if (d.Null(s)) return TDateTime{};
    switch (s.type) {
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP: return TDateTime{d.DateTimeVal(s)};
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_D_FLOAT: return TDateTime{GetDouble(index)};
        default: d.FieldError(index, "not a date or time");
    }
}

// The bytes are those the engine sent, without conversion between character sets; a CHAR has
// already lost its surplus padding in Text, except for OCTETS.
Bytes Statement::GetBytes(int index) const {
    const auto& d = *impl_;
    const Slot& s = d.Row(index);
    if (d.Null(s)) return {};
    std::string data;
    if (s.type == SQL_BLOB) data = d.BlobData(s);
    else if (internal::IsText(s.type)) data = d.Text(s);
    else d.FieldError(index, "not text or binary data");
    return Bytes(data.begin(), data.end());
}

const std::string& Statement::Sql() const { return impl_->sql; }

}  // namespace zel::db
