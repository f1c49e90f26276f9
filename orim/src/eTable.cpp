#include "eTable.h"

#include "zStacker.h"

namespace {

typedef zStacker<eTable::Line, 64> RowLines;
typedef zStacker<eTable::Line, 8> ColumnLines;

int Max(int a, int b) {
    return a > b ? a : b;
}

int Min(int a, int b) {
    return a < b ? a : b;
}

// Weights share pixels; a negative or enormous one from a description must
// not turn the sharing arithmetic upside down.
int Weight(const eView& view, int def) {
    const int weight = view.AsInt32(eView::kWeight, def);
    return weight < 0 ? 0 : weight > 65535 ? 65535 : weight;
}

// Gathers the limits and weights of every row and column from the cells.
void CollectLines(const eTable& table, RowLines& rows, unsigned& rowCount, ColumnLines& columns,
                  unsigned columnCount) {
    for (unsigned j = 0; j < columnCount; ++j) {
        eTable::Line& column = columns[j];
        column = eTable::Line();
        column.weight = 1;
        column.used = true;
    }
    rowCount = 0;
    for (zRecord* record : table.ChildList()) {
        eView* row = dynamic_cast<eView*>(record);
        if (!row) continue;
        eTable::Line& line = rows[rowCount++];
        line = eTable::Line();
        if (row->ExistsID(eView::kWeight)) line.weight = Weight(*row, 0);
        line.min = row->MinMax().top;
        line.max = row->MinMax().bottom;
        unsigned j = 0;
        for (zRecord* cellRecord : row->ChildList()) {
            eView* cell = dynamic_cast<eView*>(cellRecord);
            if (!cell) continue;
            // Cells beyond the first row's columns have no column to go in.
            if (j >= columnCount) break;
            eTable::Line& column = columns[j++];
            if (!cell->IsVisible(false)) continue;
            if (cell->ExistsID(eView::kWeight)) column.weight = Weight(*cell, 1);
            line.min = Max(line.min, cell->MinMax().top);
            line.max = Min(line.max, cell->MinMax().bottom);
            column.min = Max(column.min, cell->MinMax().left);
            column.max = Min(column.max, cell->MinMax().right);
            line.used = true;
        }
        if (!line.used || row->AsBool(eTable::kHiddenName, false)) line.min = 0;
    }
}

// Shares the free length between lines by weight: each takes
// weight * free / (weights left), and what it takes leaves the pool.
void ShareByWeight(eTable::Line* lines, unsigned count, long long free, bool limitToMax) {
    long long weights = 0;
    for (unsigned i = 0; i < count; ++i)
        if (lines[i].used) weights += lines[i].weight;
    for (unsigned i = 0; i < count; ++i) {
        eTable::Line& line = lines[i];
        if (!line.used) continue;
        long long share = weights ? line.weight * free / weights : 0;
        if (limitToMax && (long long)line.min + share > line.max) share = (long long)line.max - line.min;
        line.size = eView::SatInt(line.min + share);
        free -= share;
        weights -= line.weight;
    }
}

} // namespace

eView* eTable::Factory(ePurse* purse, const char*, const zRecord& element) {
    return new eTable(purse, element);
}

eTable::eTable(ePurse* purse, const zRecord& element) : eView(purse, element) {}

int eTable::RowGap() const {
    return ExistsID(kRowGap) ? AsInt32(kRowGap, 0) : AsInt32(kGap, 0);
}

int eTable::ColGap() const {
    return ExistsID(kColGap) ? AsInt32(kColGap, 0) : AsInt32(kGap, 0);
}

int eTable::ColumnCount() const {
    const eView* first = Child(0);
    return first ? first->ChildCount() : 0;
}

void eTable::compute_children_min_max(zRect& minMax) {
    RowLines rows;
    ColumnLines columns;
    unsigned rowCount = 0;
    const unsigned columnCount = unsigned(ColumnCount());
    CollectLines(*this, rows, rowCount, columns, columnCount);

    const long long rowGap = RowGap();
    const long long colGap = ColGap();
    long long minHeight = 0, maxHeight = 0;
    bool unlimitedHeight = false;
    for (unsigned i = 0; i < rowCount; ++i) {
        const Line& row = rows[i];
        if (!row.used) continue;
        if (i > 0) minHeight += rowGap;
        minHeight += row.min;
        if (row.max >= kUnlimited)
            unlimitedHeight = true;
        else
            maxHeight += row.max;
    }
    long long minWidth = 0, maxWidth = 0;
    bool unlimitedWidth = false;
    for (unsigned j = 0; j < columnCount; ++j) {
        const Line& column = columns[j];
        if (j > 0) {
            minWidth += colGap;
            maxWidth += colGap;
        }
        minWidth += column.min;
        if (column.max >= kUnlimited)
            unlimitedWidth = true;
        else
            maxWidth += column.max;
    }
    minMax = zRect(SatInt(minWidth), SatInt(minHeight), unlimitedWidth ? kUnlimited : SatInt(maxWidth),
                   unlimitedHeight ? kUnlimited : SatInt(maxHeight));
}

void eTable::Layout(const zRect& rect) {
    RowLines rows;
    ColumnLines columns;
    unsigned rowCount = 0;
    const unsigned columnCount = unsigned(ColumnCount());
    CollectLines(*this, rows, rowCount, columns, columnCount);

    const zRect content = ContentRect(rect);
    const long long width = (long long)content.right + 1 - content.left;
    const long long height = (long long)content.bottom + 1 - content.top;
    const long long rowGap = RowGap();
    const long long colGap = ColGap();

    long long usedMinima = 0;
    unsigned usedRows = 0;
    for (unsigned i = 0; i < rowCount; ++i)
        if (rows[i].used) {
            usedMinima += rows[i].min;
            ++usedRows;
        }
    if (usedRows > 0)
        ShareByWeight(rows.Data(), rowCount, height - (usedMinima + (usedRows - 1) * rowGap), false);

    bool proportional = true;
    if (columnCount > 0 && AsBool(kEvenDistributionName, false)) {
        const long long even = width / columnCount;
        bool fits = true;
        for (unsigned j = 0; j + 1 < columnCount; ++j)
            if (even < columns[j].min || even > columns[j].max) fits = false;
        if (fits) {
            for (unsigned j = 0; j + 1 < columnCount; ++j)
                columns[j].size = SatInt(even);
            columns[columnCount - 1].size = columns[columnCount - 1].min;
            proportional = false;
        }
    }
    if (proportional && columnCount > 0) {
        long long columnMinima = 0;
        for (unsigned j = 0; j < columnCount; ++j)
            columnMinima += columns[j].min;
        ShareByWeight(columns.Data(), columnCount, width - (columnMinima + (columnCount - 1) * colGap), true);
    }

    long long y = content.top;
    unsigned i = 0;
    for (zRecord* record : ChildList()) {
        eView* row = dynamic_cast<eView*>(record);
        if (!row) continue;
        const Line& line = rows[i++];
        if (!line.used || line.min == 0) continue;
        long long x = content.left;
        unsigned j = 0;
        for (zRecord* cellRecord : row->ChildList()) {
            eView* cell = dynamic_cast<eView*>(cellRecord);
            if (!cell) continue;
            if (j >= columnCount) break;
            const int columnSize = columns[j++].size;
            const zRect box(SatInt(x), SatInt(y), SatInt(x + columnSize - 1), SatInt(y + line.size - 1));
            zRect r;
            PinView(*cell, r, box);
            cell->SetFrame(r);
            x += columnSize + colGap;
        }
        y += line.size + rowGap;
    }
}
