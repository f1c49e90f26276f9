#pragma once

#include "eView.h"

// Rows of cells in a grid: the children are the rows (usually plain "eRow"
// views), each row's children are its cells, and the first row's child
// count is the number of columns. Rows share the free height by "weight"
// (0 by default: a row keeps its minimum); columns share the free width by
// their cells' "weight" (1 by default), or evenly ("even_distribution").
class eTable : public eView {
public:
    static constexpr unsigned kRowGap = z4CC("rGap");
    static constexpr unsigned kColGap = z4CC("cGap");
    static constexpr const char* kEvenDistributionName = "even_distribution";
    static constexpr const char* kHiddenName = "hidden";

    static eView* Factory(ePurse* purse, const char* tag, const zRecord& element);

    eTable(ePurse* purse, const zRecord& element);

    void Layout(const zRect& rect) override;
    void compute_children_min_max(zRect& minMax) override;

    // One row or one column of the layout.
    struct Line {
        int min = 0;
        int max = kUnlimited;
        int weight = 0;
        int size = 0;
        bool used = false;
    };

    int RowGap() const;
    int ColGap() const;
    int ColumnCount() const;
};
