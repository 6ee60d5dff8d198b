#pragma once
// The two filters of the Internet standard's address rule: Filter Malformed
// Emails removes every line that is not an address and notes why, Extract
// Emails puts in place of each line the addresses found in it.

#include "filters/uEmailFilterObj.h"

class TFilterMalformedObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    using TFilterBaseObj::TFilterBaseObj;

protected:
    void Execute() override;
};

// A line with no address goes (to the result window); a line that is one
// address as it stands stays; any other becomes its addresses, one per line,
// in their order.
class TFilterExtractObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    using TFilterBaseObj::TFilterBaseObj;

protected:
    void Execute() override;
};
