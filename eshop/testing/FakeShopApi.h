#pragma once
// The shop's XML API over the fake server: resources kept in memory, the
// blank schemas, list reads with display/limit/filter, creation (POST, also
// of several resources in one body), updates (PUT) and deletes.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "eshop/PrestaFields.h"
#include "eshop/testing/FakeShop.h"

namespace eshop_test {

struct Resource {
    std::string singular;
    std::string blank;  // the fields of the blank schema, as XML children of the resource element
    std::map<int, Zel2Prestashop::TPrestaFieldPtr> items;
    int nextId = 1;
};

class FakeShopApi {
public:
    std::string key = "CHIAVE0123456789";
    // Answers with fewer elements than sent for batch bodies of this resource.
    std::string shortBatchFor;

    void AddResource(const std::string& plural, const std::string& singular, const std::string& blankChildren) {
        std::lock_guard<std::mutex> l(mutex_);
        auto& r = res_[plural];
        r.singular = singular;
        r.blank = blankChildren;
    }
    // The catalogue a first publishing reads and writes: the shop's one language
    // (Italian), its categories, products and stock.
    void AddCatalogue() {
        AddResource("languages", "language",
                    "<id/><name/><iso_code/><language_code/><locale/><active/><is_rtl/><date_format_lite/><date_format_full/>");
        AddResource("categories", "category",
                    "<id/><id_parent/><active/><position/><name><language id=\"1\"/></name>"
                    "<link_rewrite><language id=\"1\"/></link_rewrite><description><language id=\"1\"/></description>");
        AddResource("products", "product",
                    "<id/><id_category_default/><id_tax_rules_group/><reference/><price/><weight/><unity/><active/><state/>"
                    "<new/><minimal_quantity/><redirect_type/><available_for_order/><show_price/><pack_stock_type/>"
                    "<name><language id=\"1\"/></name><description><language id=\"1\"/></description>"
                    "<link_rewrite><language id=\"1\"/></link_rewrite><associations><categories/><images/><stock_availables/></associations>");
        AddResource("stock_availables", "stock_available", "<id/><id_product/><id_product_attribute/><quantity/>");
        Add("languages", "<name>Italiano</name><iso_code>it</iso_code><active>1</active>");
    }
    // Adds a resource from the XML children of its element; returns its id.
    int Add(const std::string& plural, const std::string& children) {
        std::lock_guard<std::mutex> l(mutex_);
        auto& r = res_[plural];
        const int id = r.nextId++;
        auto doc = Zel2Prestashop::TPrestaXML::Parse(r.singular, "<" + r.singular + ">" + children + "</" + r.singular + ">");
        auto f = Zel2Prestashop::NewDictionary("");
        doc.GetField(doc.Root(), *f);
        f->Put("id", std::to_string(id));
        r.items[id] = std::move(f);
        return id;
    }
    void Delete(const std::string& plural, int id) {
        std::lock_guard<std::mutex> l(mutex_);
        res_[plural].items.erase(id);
    }
    // A copy of a stored resource's field, "" when absent.
    std::string Field(const std::string& plural, int id, const std::string& name, int lang = 0) {
        std::lock_guard<std::mutex> l(mutex_);
        auto& items = res_[plural].items;
        if (!items.count(id)) return {};
        auto* f = items[id]->Get(name);
        if (!f) return {};
        return lang ? f->GetLoc(lang) : f->Value();
    }
    std::size_t Count(const std::string& plural) {
        std::lock_guard<std::mutex> l(mutex_);
        return res_[plural].items.size();
    }
    std::vector<int> Ids(const std::string& plural) {
        std::lock_guard<std::mutex> l(mutex_);
        std::vector<int> r;
        for (auto& [id, _] : res_[plural].items) r.push_back(id);
        return r;
    }

    HttpAnswer Handle(const HttpRequest& req);
    // Picture uploads: "<product id>/<picture id or 0>:<file name>".
    std::vector<std::string> pictures;
    // The next n POST bodies of products are taken in but answered with a dropped connection.
    int dropPostsAfterStoring = 0;

private:
    std::mutex mutex_;
    std::map<std::string, Resource> res_;
};

}  // namespace eshop_test
