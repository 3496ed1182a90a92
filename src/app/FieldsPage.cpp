/*
 * Builds one tag version's field page: a macro list, edits for track, title, artist, album and
 * year, and a genre list, with a "<<" button beside each edit that puts the chosen macro's code
 * into it. On the ID3v2 page, each TagFields entry not marked inScript gets an extra row of the
 * same kind. readOptions and setOptions move values between the widgets and a JobOptions, picking
 * the v1 or v2 members by the version given to the constructor. A NamePatternPanel below the grid
 * watches the five edits and the genre box, so its preview follows what is typed.
 */
#include "app/FieldsPage.h"

#include "app/AppIdentity.h"
#include "app/Artwork.h"
#include "app/NamePatternPanel.h"
#include "app/WizardParts.h"
#include "macros/MacroCatalogue.h"
#include "platform/Prompts.h"
#include "run/Session.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace orv {

FieldsPage::FieldsPage(int version, Session &session, Prompts &prompts, std::function<JobOptions()> readOptions,
                       std::function<QString()> source, QWidget *parent)
    : QWidget(parent), m_version(version), m_session(session), m_prompts(prompts)
{
    // The version goes into every object name, e.g. version 2 gives "frameID3V2FIELDS" here and
    // "ID3v2TITLE" for the title edit.
    const QString v = QString::number(version);
    setObjectName(QStringLiteral("frameID3V%1FIELDS").arg(v));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Twips(45));
    layout->addWidget(NewText(QStringLiteral("Choose a Macro to insert and/or user text. Advanced users may type the "
                                             "macro manually from the parameter list."), this));

    const QString p = QStringLiteral("ID3v%1").arg(v);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(Twips(90));
    grid->setVerticalSpacing(Twips(45));
    const int buttonWidth = Twips(450);

    // Each label takes its field's access key (Alt+T: Title).
    QList<QLabel *> labels;
    // Each label is appended to labels, and the widget made right after it takes labels.last() as
    // its buddy, so a label must be made before its widget.
    auto label = [&](const QString &text, int row) {
        auto *l = new QLabel(text, this);
        grid->addWidget(l, row, 0);
        labels << l;
    };
    label(QStringLiteral("&Macros:"), 0);
    m_macros = new QComboBox(this);
    // The buddy gives the combo the "&M" access key of the label just made.
    labels.last()->setBuddy(m_macros);
    m_macros->setObjectName(p + QStringLiteral("MACROLIST"));
    m_macros->setEditable(false);
    m_macros->setMaxVisibleItems(16);
    grid->addWidget(m_macros, 0, 1);
    auto *parsHelp = new QToolButton(this);
    parsHelp->setObjectName(QStringLiteral("cmdPARSHELP%1").arg(v));
    parsHelp->setToolTip(QStringLiteral("View the macro list."));
    parsHelp->setIcon(QIcon(HelpButtonPicture(32)));
    parsHelp->setIconSize(QSize(Twips(240), Twips(240)));
    parsHelp->setMinimumWidth(buttonWidth);
    parsHelp->setAutoRaise(false);
    grid->addWidget(parsHelp, 0, 2);
    connect(parsHelp, &QToolButton::clicked, this, &FieldsPage::macroHelpClicked);

    // edit refers to the member pointer and is assigned before the connect; the button's lambda
    // copies that pointer value, so it still reaches the right box after this call returns.
    auto field = [&](const QString &caption, const QString &role, QLineEdit *&edit, int row, bool tip, bool replace,
                     bool numeric) {
        label(caption, row);
        edit = new QLineEdit(this);
        edit->setObjectName(p + role);
        labels.last()->setBuddy(edit);
        // Lifts QLineEdit's default limit of 32767 characters, so a long template is not cut.
        edit->setMaxLength(std::numeric_limits<int>::max());
        grid->addWidget(edit, row, 1);
        // E.g. on the ID3v1 page the title button is named "cmdID3v1ADDTITLEMACRO"; tip false
        // leaves it without a tool tip.
        auto *insert = NewButton(QStringLiteral("cmd%1ADD%2MACRO").arg(p, role), QStringLiteral("<<"),
                                 tip ? QStringLiteral("Insert macro into field.") : QString(), this);
        insert->setMinimumWidth(buttonWidth);
        grid->addWidget(insert, row, 2);
        connect(insert, &QPushButton::clicked, this,
                [this, edit, replace, numeric] { insertMacro(edit, replace, numeric); });
    };
    const bool one = version == 1;
    // A macro replaces the track (numeric ones only), the others take it at their end.
    field(QStringLiteral("Trac&k:"), QStringLiteral("TRACK"), m_track, 1, true, true, true);
    field(QStringLiteral("&Title:"), QStringLiteral("TITLE"), m_title, 2, true, false, false);
    field(QStringLiteral("A&rtist:"), QStringLiteral("ARTIST"), m_artist, 3, true, false, false);
    // The ID3v1 Album button has no tool tip in the original layout; the ID3v2 one has.
    field(QStringLiteral("A&lbum:"), QStringLiteral("ALBUM"), m_album, 4, !one, false, false);

    // Last row: genre, then year with its insert button.
    label(QStringLiteral("&Genre:"), 5);
    // Genre and year share grid column 1 of row 5; with stretch 3 and 2, the combo takes three
    // fifths of the width the two stretch over.
    auto *lastRow = new QHBoxLayout;
    lastRow->setSpacing(Twips(90));
    m_genre = new QComboBox(this);
    m_genre->setObjectName(p + QStringLiteral("GENRE"));
    m_genre->setEditable(false);
    m_genre->setMaxVisibleItems(16);
    labels.last()->setBuddy(m_genre);
    lastRow->addWidget(m_genre, 3);
    auto *yearLabel = new QLabel(QStringLiteral("&Year:"), this);
    lastRow->addWidget(yearLabel);
    m_year = new QLineEdit(this);
    m_year->setObjectName(p + QStringLiteral("YEAR"));
    yearLabel->setBuddy(m_year);
    m_year->setMaxLength(std::numeric_limits<int>::max());
    lastRow->addWidget(m_year, 2);
    grid->addLayout(lastRow, 5, 1);
    auto *yearInsert = NewButton(QStringLiteral("cmd%1ADDYEARMACRO").arg(p), QStringLiteral("<<"),
                                 QStringLiteral("Insert macro into field."), this);
    yearInsert->setMinimumWidth(buttonWidth);
    grid->addWidget(yearInsert, 5, 2);
    // A macro replaces the year; the ID3v2 year takes any macro, as its frame is free text.
    connect(yearInsert, &QPushButton::clicked, this, [this, one] { insertMacro(m_year, true, one); });
    if (!one) {
        // The later ID3v2 fields, each with its insert button (any macro; it is appended).
        // Their access keys are letters no caption of the page or the footer uses.
        const auto caption = [](TagField field) {
            // Gives the label text for each later field; its access letter must not clash with
            // other captions.
            switch (field) {
            case TagField::AlbumArtist: return QStringLiteral("Album art&ist:");
            case TagField::Disc: return QStringLiteral("&Disc (n or n/N):");
            case TagField::Comment: return QStringLiteral("C&omment:");
            case TagField::Composer: return QStringLiteral("Compos&er:");
            case TagField::Compilation: return QStringLiteral("Compilation (&1 or empty):");
            // Any other field gets an empty caption, so its row has no visible label text.
            default: return QString();
            }
        };
        // Rows 0 to 5 hold the macro list and the six fields; the later fields follow from row 6
        // in TagFields order.
        int row = 6;
        // Fields marked inScript are skipped; each other field's edit goes into m_later at index
        // size_t(f.field).
        for (const TagFieldInfo &f : TagFields()) {
            if (f.inScript)
                continue;
            // Any macro, appended to the text.
            field(caption(f.field), QString(f.name).toUpper(), m_later[size_t(f.field)], row, true, false, false);
            ++row;
        }
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    // The panel gets the readOptions callback, so each preview reads the whole job as the window
    // holds it at that moment.
    m_panel = new NamePatternPanel(version, m_session, std::move(readOptions), this);
    for (QLineEdit *edit : {m_track, m_title, m_artist, m_album, m_year})
        m_panel->watch(edit);
    m_panel->watch(m_genre);
    m_panel->setSource(std::move(source));
    layout->addWidget(m_panel, 1);
}

// Index 0 is an empty entry, 1 is "%fclear", and the given genres follow from index 2. readOptions
// stores the combo index as it is, so the first listed genre is saved as 2. Each call appends, so
// it is meant to run once.
void FieldsPage::fillGenres(const QStringList &genres)
{
    m_genre->addItem(QString());
    m_genre->addItem(QStringLiteral("%fclear"));
    m_genre->addItems(genres);
    m_genre->setCurrentIndex(0);
}

void FieldsPage::fillMacros(const QStringList &descriptions)
{
    // The rows must be in the catalogue's order: insertMacro takes row i as catalogue code i.
    m_macros->addItems(descriptions);
    m_macros->setCurrentIndex(0);
}

// Writes only the members of this page's version, so the other page's values in options are kept.
void FieldsPage::readOptions(JobOptions &o) const
{
    const bool one = m_version == 1;
    (one ? o.v1Track : o.v2Track) = m_track->text();
    (one ? o.v1Title : o.v2Title) = m_title->text();
    (one ? o.v1Artist : o.v2Artist) = m_artist->text();
    (one ? o.v1Album : o.v2Album) = m_album->text();
    (one ? o.v1Year : o.v2Year) = m_year->text();
    (one ? o.v1Genre : o.v2Genre) = qMax(0, m_genre->currentIndex());
    for (const TagFieldInfo &f : TagFields()) {
        // LaterTemplate gives a pointer to the JobOptions member for a field, or null; fields
        // without one, or without a box, are skipped. On the ID3v1 page every m_later entry is
        // null, so nothing is written.
        if (QString JobOptions::*templ = LaterTemplate(f.field); templ && m_later[size_t(f.field)])
            o.*templ = m_later[size_t(f.field)]->text();
    }
}

// Fields are set in the order a script load sets them. Each setText can trigger a preview schedule
// through the panel's watch.
void FieldsPage::setOptions(const JobOptions &o)
{
    const bool one = m_version == 1;
    m_title->setText(one ? o.v1Title : o.v2Title);
    m_artist->setText(one ? o.v1Artist : o.v2Artist);
    m_album->setText(one ? o.v1Album : o.v2Album);
    m_year->setText(one ? o.v1Year : o.v2Year);
    m_track->setText(one ? o.v1Track : o.v2Track);
    m_genre->setCurrentIndex(one ? o.v1Genre : o.v2Genre);
    for (const TagFieldInfo &f : TagFields()) {
        if (const QString JobOptions::*templ = LaterTemplate(f.field); templ && m_later[size_t(f.field)])
            m_later[size_t(f.field)]->setText(o.*templ);
    }
}

// The list index is turned into a 1-based position. E.g. the third row has index 2, so position is
// 3: IsNumericMacro(3) is asked, and Codes.at(2) is inserted.
void FieldsPage::insertMacro(QLineEdit *target, bool replace, bool numericOnly)
{
    const int position = m_macros->currentIndex() + 1;
    // An empty list gives index -1, so position 0. That case and a position past the catalogue
    // both leave the target unchanged.
    if (position < 1 || position > m_session.catalogue.Codes.size())
        return; // nothing to insert
    if (numericOnly && !IsNumericMacro(position)) {
        m_prompts.message(QStringLiteral("This macro cannot be assigned because it is not numeric."),
                          MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    const QString code = m_session.catalogue.Codes.at(position - 1);
    // replace puts the code in place of the text; otherwise it is added at the end, e.g. "Live "
    // becomes "Live " followed by the code.
    target->setText(replace ? code : target->text() + code);
}

} // namespace orv
