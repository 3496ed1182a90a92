#pragma once

#include <QString>

namespace orv {

// Why a step failed, as the layer that saw it knows it: a kind from that layer's list
// (KindList::None for no failure), the errno where a system call failed, and the detail a
// kind names (a path, a refusal). text() says it for people, as the report shows it.
template <typename KindList>
struct Failure {
    using Kind = KindList;
    Kind kind = Kind::None;
    int code = 0;
    QString detail;
    explicit operator bool() const { return kind != Kind::None; }
    static Failure of(Kind kind, int code = 0, const QString &detail = QString()) { return Failure{kind, code, detail}; }
    QString text() const; // one for each list, beside its kinds
};

} // namespace orv
