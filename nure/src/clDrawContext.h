#pragma once

struct grContext;

// A drawing context lent out by a picture (BorrowDrawContext): the context
// draws with its origin at the top-left corner. It does not own the context.
class clDrawContext {
public:
    explicit clDrawContext(grContext* context = nullptr) : fContext(context) {}
    clDrawContext(const clDrawContext& other) = default;
    clDrawContext& operator=(const clDrawContext& other) = default;

    grContext* Context() const { return fContext; }

private:
    grContext* fContext;
};
