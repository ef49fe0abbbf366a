// What the provider's tables share: named values whose names the store's
// map lost, and rows whose values could not be read, answer
// MAPI_E_CORRUPT_DATA rather than a value the row seems not to have.
#include "mapi/mapicode.h"
#include "mapi/table.h"
#include "pst/pst_objects.h"

namespace pst {
namespace {

mapi::Prop Corrupt(ULONG tag) { return mapi::MakeError(PROP_TAG(PT_ERROR, PROP_ID(tag)), MAPI_E_CORRUPT_DATA); }

class LostNames final : public mapi::RowSource {
 public:
  LostNames(std::shared_ptr<mapi::RowSource> rows, std::shared_ptr<const mapi::NameMap> names)
      : rows_(std::move(rows)), names_(std::move(names)) {}
  ULONG Count() override { return rows_->Count(); }
  std::vector<ULONG> DefaultColumns() override { return rows_->DefaultColumns(); }
  HRESULT GetRow(ULONG index, mapi::PropMap& row) override { return GetRowFor(index, DefaultColumns(), row); }
  HRESULT GetRowFor(ULONG index, const std::vector<ULONG>& columns, mapi::PropMap& row) override {
    HRESULT hr = rows_->GetRowFor(index, columns, row);
    if (FAILED(hr)) return hr;
    // A row without the id lacks the property, whatever its name was.
    std::vector<ULONG> lost;
    row.ForEach([&](const SPropValue& v) {
      if (names_->Lost(PROP_ID(v.ulPropTag))) lost.push_back(v.ulPropTag);
    });
    for (ULONG tag : lost) row.Set(Corrupt(tag));
    return hr;
  }
  UINT CodePage() override { return rows_->CodePage(); }
  UINT CodePageOf(const mapi::PropMap& row) override { return rows_->CodePageOf(row); }

 private:
  std::shared_ptr<mapi::RowSource> rows_;
  std::shared_ptr<const mapi::NameMap> names_;
};

}  // namespace

ComPtr<IMAPITable> MakePstTable(const Store& store, std::shared_ptr<mapi::RowSource> rows, ULONG flags) {
  if (store->names && store->names->AnyLost()) rows = std::make_shared<LostNames>(std::move(rows), store->names);
  return mapi::MakeTable(std::move(rows), flags);
}

void MarkUnreadable(const std::vector<ULONG>& columns, mapi::PropMap& row) {
  for (ULONG tag : columns)
    if (!row.Find(tag)) row.Set(Corrupt(tag));
}

}  // namespace pst
