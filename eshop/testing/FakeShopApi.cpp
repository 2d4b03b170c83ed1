/*
 * Answers the shop's XML requests from resources held in memory. A request passes the key check
 * and the path check before the mutex is taken; from then on it works on the resource map that the
 * header's methods share. List reads run stored items through Matches and print the survivors with
 * ElementOf. Writes parse the body into field dictionaries, give them their ids, echo them with
 * ElementOf and then move them into the map. Products also touch the stock resource, so one POST
 * can change two entries of the map.
 */
#include "eshop/testing/FakeShopApi.h"

#include <algorithm>

namespace eshop_test {

using Zel2Prestashop::TPrestaField;
using Zel2Prestashop::TPrestaXML;

namespace {

// Turns '+' into a space and "%5B" into "[". A percent sign with fewer than two characters after
// it is copied as it stands.
std::string Decode(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') r += ' ';
        else if (s[i] == '%' && i + 2 < s.size()) {
            r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else r += s[i];
    }
    return r;
}

// The root declares the xlink prefix because the list of resources uses xlink:href; without it
// that attribute would have an unbound prefix.
HttpAnswer Xml(const std::string& body, int code = 200, const std::string& status = "OK") {
    HttpAnswer a;
    a.code = code;
    a.status = status;
    a.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + body +
             "</prestashop>";
    return a;
}

// The field's values to compare: its own, or each language's.
std::vector<std::string> ValuesOf(const TPrestaField* f) {
    // A missing field counts as one empty value, so a filter for the empty string matches an item
    // that lacks the field.
    if (!f) return {""};
    if (!f->IsDictionary()) return {f->Value()};
    std::vector<std::string> r;
    for (const auto& c : f->Values()) r.push_back(c->Value());
    return r;
}

// True as soon as one value fits, so a translated field matches in whichever language has the
// text. "[a,b]" is a range with both ends included, "[a|b]" a list of alternatives, and other text
// must be equal.
bool Matches(const TPrestaField& item, const std::string& field, const std::string& filter) {
    for (const std::string& v : ValuesOf(item.Get(field))) {
        if (filter.size() >= 2 && filter.front() == '[' && filter.back() == ']') {
            const std::string inner = filter.substr(1, filter.size() - 2);
            const auto comma = inner.find(',');
            if (comma != std::string::npos) {
                const std::string lo = inner.substr(0, comma), hi = inner.substr(comma + 1);
                // The lower bound decides the comparison. "[3,10]" is numeric, so 5 is inside
                // although "5" sorts after "10" as text; "[0000-01-01,9999-01-01]" has dashes and
                // compares as text, which suits dates written year first.
                const bool numeric = !lo.empty() && std::all_of(lo.begin(), lo.end(), ::isdigit);
                if (numeric ? (std::stoll(v.empty() ? "0" : v) >= std::stoll(lo) && std::stoll(v.empty() ? "0" : v) <= std::stoll(hi))
                            : (v >= lo && v <= hi))
                    return true;
            } else {
                std::size_t start = 0;
                // The test is <= so that "[]" still yields one empty alternative; after the last
                // piece start is size + 1 and the loop ends.
                while (start <= inner.size()) {
                    auto bar = inner.find('|', start);
                    if (bar == std::string::npos) bar = inner.size();
                    if (v == inner.substr(start, bar - start)) return true;
                    start = bar + 1;
                }
            }
        } else if (v == filter) {
            return true;
        }
    }
    return false;
}

std::string ElementOf(const std::string& singular, const TPrestaField& f, bool idOnly) {
    TPrestaXML doc = TPrestaXML::Blank(singular);
    if (idOnly) {
        doc.SetField(doc.Root(), "id", f.GetVar("id")->Value());
    } else {
        doc.SetField(doc.Root(), f);
    }
    return doc.ElementToString();
}

}  // namespace

HttpAnswer FakeShopApi::Handle(const HttpRequest& req) {
    std::string path = req.target, query;
    // The comma operator fixes the order: query is copied out of path before path is cut.
    if (auto q = path.find('?'); q != std::string::npos) query = path.substr(q + 1), path = path.substr(0, q);
    std::map<std::string, std::string> params;
    for (std::size_t s = 0; s < query.size();) {
        auto e = query.find('&', s);
        if (e == std::string::npos) e = query.size();
        const std::string kv = query.substr(s, e - s);
        const auto eq = kv.find('=');
        // Decoding comes after the split, so an encoded '&' or '=' stays part of its value. A
        // repeated name keeps its last value.
        params[Decode(kv.substr(0, eq))] = eq == std::string::npos ? "" : Decode(kv.substr(eq + 1));
        s = e + 1;
    }
    if (params["ws_key"] != key) return Xml("<errors><error><message>Unauthorized</message></error></errors>", 401, "Unauthorized");
    if (path.rfind("/api/", 0) != 0) return Xml("", 404, "Not Found");
    path = path.substr(5);
    // Held until the return. The code below works on res_ directly, since Add or Count would lock
    // this same non-recursive mutex again.
    std::lock_guard<std::mutex> l(mutex_);
    if (path.empty()) {
        std::string api = "<api shopName=\"Prova\">";
        for (auto& [plural, _] : res_) api += "<" + plural + " xlink:href=\"x\"/>";
        return Xml(api + "</api>");
    }
    std::vector<std::string> parts;
    // A trailing slash gives an empty last part: "products/" becomes "products" and "". There is
    // at least one part, so parts[0] can be read.
    for (std::size_t s = 0; s <= path.size();) {
        auto e = path.find('/', s);
        if (e == std::string::npos) e = path.size();
        parts.push_back(path.substr(s, e - s));
        s = e + 1;
    }
    if (parts[0] == "images" && parts.size() >= 3) {
        const auto fn = req.body.find("filename=\"");
        // The 10 is the length of filename=" and the name runs to the next quote.
        const std::string name = fn == std::string::npos ? "" : req.body.substr(fn + 10, req.body.find('"', fn + 10) - fn - 10);
        pictures.push_back(parts[2] + "/" + (parts.size() > 3 ? parts[3] : "0") + ":" + (req.method == "DELETE" ? "-" : name));
        return Xml("<image><id>1</id></image>");
    }
    // Looked up with count first, because operator[] would create an empty resource that then
    // shows in the list of resources.
    if (!res_.count(parts[0])) return Xml("", 404, "Not Found");
    Resource& r = res_[parts[0]];
    if (req.method == "GET") {
        if (params["schema"] == "blank")
            return Xml("<" + r.singular + ">" + r.blank + "</" + r.singular + ">");
        std::string body = "<" + parts[0] + ">";
        int skip = 0, limit = 1 << 30;
        if (params.count("limit")) {
            const auto& lv = params["limit"];
            // "2,3" passes over the first two items that met the filters and returns up to three
            // more.
            skip = std::stoi(lv.substr(0, lv.find(',')));
            limit = std::stoi(lv.substr(lv.find(',') + 1));
        }
        for (auto& [id, item] : r.items) {
            bool ok = true;
            // Filters add up: one that fails drops the item. For "filter[id]", of size 10,
            // substr(7, 2) gives "id".
            for (auto& [k, v] : params)
                if (k.rfind("filter[", 0) == 0 && !Matches(*item, k.substr(7, k.size() - 8), v)) ok = false;
            if (!ok) continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            if (limit-- <= 0) break;
            body += ElementOf(r.singular, *item, params["display"] == "[id]");
        }
        return Xml(body + "</" + parts[0] + ">");
    }
    if (req.method == "DELETE") {
        // Erasing an id that is not stored changes nothing and is still answered with 200.
        if (parts.size() > 1) r.items.erase(std::stoi(parts[1]));
        return Xml("");
    }
    if (req.method == "POST" || req.method == "PUT") {
        zel::xml::XmlDocument doc = zel::xml::ParseOutsideXml(req.body, "body.xml");
        xmlNode* top = xmlDocGetRootElement(doc.get());
        std::vector<xmlNode*> elements;
        // Blank text between elements is passed over, so elements.size() is the number of
        // resources sent. The nodes belong to doc.
        for (xmlNode* c = top->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) elements.push_back(c);
        std::string body;
        for (xmlNode* e : elements) {
            TPrestaXML one = TPrestaXML::Parse(e);
            auto f = Zel2Prestashop::NewDictionary("");
            one.GetField(one.Root(), *f);
            // An update takes its id from the body, not from the path; a creation ignores a sent
            // id and draws the next one.
            int id = req.method == "PUT" ? static_cast<int>(f->GetVar("id")->AsInteger()) : r.nextId++;
            if (req.method == "PUT" && !r.items.count(id)) return Xml("", 404, "Not Found");
            f->Put("id", std::to_string(id));
            // The shop keeps a product's stock records whatever an update says.
            if (req.method == "PUT" && parts[0] == "products") {
                TPrestaField* oldAssoc = r.items[id]->GetDict("associations");
                TPrestaField* oldStock = oldAssoc ? oldAssoc->GetDict("stock_availables") : nullptr;
                if (oldStock) {
                    TPrestaField& assoc = f->PutDict("associations");
                    // Removed first so that one stock list remains, and cloned because the old
                    // item is replaced further down.
                    assoc.Remove("stock_availables");
                    assoc.Values().push_back(oldStock->Clone());
                }
            }
            // The shop gives every new product its stock record.
            if (req.method == "POST" && parts[0] == "products" && res_.count("stock_availables")) {
                // The stock record has its own counter, and the link is kept both ways: id_product
                // in the record, the record's id in the product's associations.
                auto& st = res_["stock_availables"];
                const int sid = st.nextId++;
                auto rec = Zel2Prestashop::NewDictionary("");
                rec->Put("id", std::to_string(sid));
                rec->Put("id_product", std::to_string(id));
                rec->Put("quantity", "0");
                st.items[sid] = std::move(rec);
                f->PutDict("associations").PutDict("stock_availables").Append("stock_available").Put("id", sid);
            }
            // Must come before the move, which leaves f empty.
            body += ElementOf(r.singular, *f, false);
            r.items[id] = std::move(f);
        }
        if (req.method == "POST" && parts[0] == "products" && dropPostsAfterStoring > 0) {
            --dropPostsAfterStoring;
            HttpAnswer dropped;
            dropped.code = -1;
            return dropped;
        }
        if (parts[0] == shortBatchFor && elements.size() > 1) {
            // Cuts the last element from the answer, though it was stored: three sent, two come
            // back.
            auto cut = body.rfind("<" + r.singular + ">");
            body = body.substr(0, cut);
        }
        return Xml(body);
    }
    return Xml("", 405, "Method Not Allowed");
}

}  // namespace eshop_test
