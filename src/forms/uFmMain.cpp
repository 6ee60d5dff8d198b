/*
 * Builds the main window and ties its parts together. Each command is one QAction made by
 * AddCommand; menu items forward to it and tool bar buttons show it directly, so a click, a key or
 * a menu choice ends in the same handler. The address list's editor reports back by signals: a
 * text change refreshes the count in the status bar, and a change of undo state switches Undo and
 * Redo. The Create methods depend on one another's results and must keep the constructor's order.
 * Closing asks first, then stops running filters, and the destructor stops them too.
 */
#include "forms/uFmMain.h"

#include "common/uDataConst.h"
#include "filters/uEmailFilterObj.h"
#include "textarea/uAddressList.h"
#include "forms/uApplication.h"
#include "forms/uFileImport.h"
#include "forms/uFilterRun.h"
#include "forms/uFmAbout.h"
#include "forms/uFormLook.h"
#include "textarea/uTextArea.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Starts null and the constructor does not assign it, so code that runs while the window is being
// built must not go through this pointer.
TFmMain *FmMain = nullptr;

namespace {

// The index is padded to two digits to form the resource name: 6 gives ":/icons/06.png" and 12
// gives ":/icons/12.png". A new command needs an icon resource named that way.
QIcon ImageListIcon(int index)
{
    return QIcon(QStringLiteral(":/icons/%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

// Both bars share one look: their empty area in a warm light grey (247, 246,
// 238), and dark titles that read on it whatever the desktop's palette (a dark
// colour scheme would otherwise give light text on the light bar).
void SetBarLook(QWidget *bar)
{
    // Works on a copy of the bar's own palette, so roles not set here keep the desktop's colours.
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(247, 246, 238));
    // Active and Inactive get the same black so that the titles do not change when the window
    // loses focus. Disabled gets a grey of its own; with one colour for all three groups a
    // disabled command would look available.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Active, role, Qt::black);
        palette.setColor(QPalette::Inactive, role, Qt::black);
        palette.setColor(QPalette::Disabled, role, QColor(109, 109, 109));
    }
    bar->setPalette(palette);
    // A plain child widget does not paint its Window colour unless it fills its background itself,
    // so the grey set above depends on this.
    bar->setAutoFillBackground(true);
}

// Yes is the default button, so Enter confirms, while Escape or closing the box counts as No.
// Callers therefore compare with Yes and treat everything else as a refusal.
QMessageBox::StandardButton Ask(QWidget *owner, const QString &text)
{
    return QMessageBox::question(owner, DataConst::HintCaption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes);
}

}  // namespace

TFmMain::TFmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FmMain"));
    setWindowTitle(DataConst::AppName);
    setWindowIcon(QIcon(QStringLiteral(":/icons/sorvanta-256.png")));
    setFont(FormLook::PixelFont("Arial", 12));
    setBackgroundRole(QPalette::Button);
    resize(749, 486);

    // The order matters from here on. The bars take the QAction pointers that CreateActions sets,
    // and CreatePage connects the editor to slots that use actUndo, actRedo and the status bar
    // label. The label appears only in CreateStatusBar, so nothing may change the list's text
    // before that.
    CreateActions();
    CreateMenuBar();
    CreateToolBar();
    CreatePage();
    CreateStatusBar();
    CreateFileDialogs();
    CreateFilterRuns();
    // Needs the editor's viewport, so it can come only after CreatePage.
    FileImport::InstallFileDrop(this, mmoEmails->viewport());
    FormLook::CentreOnScreen(this);
    // What the user types first goes to the list.
    mmoEmails->setFocus(Qt::OtherFocusReason);
}

TFmMain::~TFmMain()
{
    // Also covers a window destroyed without having been closed. The body runs before the members
    // go, so the address list still exists while the runs are ended. After an ordinary close this
    // is the second call.
    EndRuns();
}

void TFmMain::EndRuns()
{
    // Workers still running must not outlive the window they report to, nor
    // bring a result window up once it has closed.
    TFilterBaseObj::ReleaseAll();
}

// ---------------------------------------------------------------------------
// Construction

QAction *TFmMain::AddCommand(const char *name, const char *category, const QString &caption, const QString &hint,
                             int imageIndex, void (TFmMain::*handler)())
{
    // The window owns the action. Its name must begin with "act": the bars cut off those three
    // letters to name their own items and buttons.
    auto *action = new QAction(ImageListIcon(imageIndex), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("category", QString::fromLatin1(category));
    action->setProperty("imageIndex", imageIndex);
    // With an empty hint the tool tip is left unset, and Qt then derives one from the caption. The
    // menu's status tips, which are read from toolTip(), get that text as well.
    if (!hint.isEmpty())
        action->setToolTip(hint);
    // Commands stay reachable by their shortcuts while the bars are disabled.
    addAction(action);
    // The one place where a command meets its handler. The handler is captured by value because
    // the connection outlives this call, and it is run through RunGuarded however the command was
    // triggered.
    connect(action, &QAction::triggered, this,
            [this, handler] { TApplication::RunGuarded([&] { (this->*handler)(); }); });
    return action;
}

// Must run before both bars are built, as they copy or hold what is set here. The number in each
// call selects the icon and is also kept as the action's "imageIndex" property; it need not follow
// the order of the calls.
void TFmMain::CreateActions()
{
    // The command list, in its order.
    actImportFromText =
        AddCommand("actImportFromText", "File", DataConst::ActImportFromTextCaption,
                   DataConst::ActImportFromTextHint, 6, &TFmMain::actImportFromTextExecute);
    actImportFromExcel =
        AddCommand("actImportFromExcel", "File", DataConst::ActImportFromExcelCaption,
                   DataConst::ActImportFromExcelHint, 7, &TFmMain::actImportFromExcelExecute);
    actFilterInvalid = AddCommand("actFilterInvalid", "Filter", DataConst::ActFilterInvalidCaption,
                                  DataConst::ActFilterInvalidHint, 2, &TFmMain::actFilterInvalidExecute);
    actFilterDuplicate = AddCommand("actFilterDuplicate", "Filter", DataConst::ActFilterDuplicateCaption,
                                    DataConst::ActFilterDuplicateHint, 3, &TFmMain::actFilterDuplicateExecute);
    actExportToText = AddCommand("actExportToText", "File", DataConst::ActExportToTextCaption,
                                 DataConst::ActExportToTextHint, 5, &TFmMain::actExportToTextExecute);
    // No hint is given here, so the tool tip comes from the caption.
    actExportToExcel = AddCommand("actExportToExcel", "File", DataConst::ActExportToExcelCaption, QString(), 8,
                                  &TFmMain::actExportToExcelExecute);
    actHomePage = AddCommand("actHomePage", "Help", DataConst::ActHomePageCaption, DataConst::HomePageAddress, 0,
                             &TFmMain::actHomePageExecute);
    actAbout = AddCommand("actAbout", "Help", DataConst::ActAboutCaption, DataConst::ActAboutHint, 1,
                          &TFmMain::actAboutExecute);
    actExit =
        AddCommand("actExit", "File", DataConst::ActExitCaption, DataConst::ActExitHint, 9, &TFmMain::actExitExecute);
    actClear = AddCommand("actClear", "File", DataConst::ActClearCaption, DataConst::ActClearHint, 10,
                          &TFmMain::actClearExecute);
    actDeleteEmails = AddCommand("actDeleteEmails", "Filter", DataConst::ActDeleteEmailsCaption, QString(), 11,
                                 &TFmMain::actDeleteEmailsExecute);
    actImportFromCsv = AddCommand("actImportFromCsv", "File", DataConst::ActImportFromCsvCaption,
                                  DataConst::ActImportFromCsvHint, 12, &TFmMain::actImportFromCsvExecute);
    actDeleteListed = AddCommand("actDeleteListed", "Filter", DataConst::ActDeleteListedCaption,
                                 DataConst::ActDeleteListedHint, 13, &TFmMain::actDeleteListedExecute);
    actFilterMalformed =
        AddCommand("actFilterMalformed", "Filter", DataConst::ActFilterMalformedCaption,
                   DataConst::ActFilterMalformedHint, 14,
                   &TFmMain::actFilterMalformedExecute);
    actExtractEmails = AddCommand("actExtractEmails", "Filter", DataConst::ActExtractEmailsCaption,
                                  DataConst::ActExtractEmailsHint, 15,
                                  &TFmMain::actExtractEmailsExecute);
    actFilterDeadDomains = AddCommand("actFilterDeadDomains", "Filter", DataConst::ActFilterDeadDomainsCaption,
                                      DataConst::ActFilterDeadDomainsHint, 16, &TFmMain::actFilterDeadDomainsExecute);
    actFilterRoleAccounts =
        AddCommand("actFilterRoleAccounts", "Filter", DataConst::ActFilterRoleAccountsCaption,
                   DataConst::ActFilterRoleAccountsHint, 17, &TFmMain::actFilterRoleAccountsExecute);
    actFilterDisposableDomains =
        AddCommand("actFilterDisposableDomains", "Filter", DataConst::ActFilterDisposableDomainsCaption,
                   DataConst::ActFilterDisposableDomainsHint, 18, &TFmMain::actFilterDisposableDomainsExecute);
    actFilterLookalikeDomains =
        AddCommand("actFilterLookalikeDomains", "Filter", DataConst::ActFilterLookalikeDomainsCaption,
                   DataConst::ActFilterLookalikeDomainsHint, 19, &TFmMain::actFilterLookalikeDomainsExecute);
    actFixDomainTypos = AddCommand("actFixDomainTypos", "Filter", DataConst::ActFixDomainTyposCaption,
                                   DataConst::ActFixDomainTyposHint, 20, &TFmMain::actFixDomainTyposExecute);
    actFilterDuplicateMailboxes =
        AddCommand("actFilterDuplicateMailboxes", "Filter", DataConst::ActFilterDuplicateMailboxesCaption,
                   DataConst::ActFilterDuplicateMailboxesHint, 21, &TFmMain::actFilterDuplicateMailboxesExecute);

    actUndo =
        AddCommand("actUndo", "Edit", DataConst::ActUndoCaption, DataConst::ActUndoHint, 30, &TFmMain::actUndoExecute);
    actRedo =
        AddCommand("actRedo", "Edit", DataConst::ActRedoCaption, DataConst::ActRedoHint, 31, &TFmMain::actRedoExecute);
    // In the list itself the text area takes these keys and does the same.
    actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The first sequence is the one shortcut() returns, so the Edit menu shows Ctrl+Shift+Z for
    // Redo although Ctrl+Y works too.
    actRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // A new list has nothing to undo or redo. UpdateUndoCommands enables these once the editor
    // signals a change of its undo state.
    actUndo->setEnabled(false);
    actRedo->setEnabled(false);

    // Ctrl+O belongs to both imports; the first in the list takes the key, so
    // only Import From Text registers it (two actions sharing a key would both
    // stay silent) and the Import From Excel menu item only shows it.
    actImportFromText->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Application-wide, so the key also works while another window of the program is active, not
    // just this one.
    actImportFromText->setShortcutContext(Qt::ApplicationShortcut);
}

void TFmMain::CreateMenuBar()
{
    ActionMainMenuBar1 = menuBar();
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    ActionMainMenuBar1->setFont(FormLook::PixelFont("Tahoma", 11));
    ActionMainMenuBar1->setFixedHeight(23);
    SetBarLook(ActionMainMenuBar1);

    const QString ctrlO = QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText);
    // Menu items carry captions of their own; each runs its command.
    auto addItem = [this](QMenu *menu, const QString &caption, QAction *command, const QString &shortcut = {}) {
        // The text after the tab is only displayed in the menu's shortcut column. The item
        // registers no key itself; if it did, it would compete with its command for the same key
        // and neither would fire.
        QAction *item = menu->addAction(command->icon(), shortcut.isEmpty() ? caption : caption + u'\t' + shortcut);
        // Swaps the "act" prefix for "mi": "actClear" becomes "miClear".
        item->setObjectName(QStringLiteral("mi") + command->objectName().mid(3));
        item->setStatusTip(command->toolTip());
        // enabledChanged reports only later changes, so the present state has to be copied first.
        // Without this line Undo and Redo would start out enabled in the menu.
        item->setEnabled(command->isEnabled());
        connect(command, &QAction::enabledChanged, item, &QAction::setEnabled);
        // Triggers the command rather than calling its handler, so the guard in AddCommand applies
        // and a disabled command stays silent.
        connect(item, &QAction::triggered, command, &QAction::trigger);
    };

    QMenu *file = ActionMainMenuBar1->addMenu(DataConst::MenuFile);
    file->setObjectName(QStringLiteral("mnuFile"));
    addItem(file, DataConst::MenuImportFromText, actImportFromText, ctrlO);
    addItem(file, DataConst::MenuImportFromExcel, actImportFromExcel, ctrlO);
    addItem(file, DataConst::MenuImportFromCsv, actImportFromCsv);
    file->addSeparator();
    addItem(file, DataConst::MenuExportToText, actExportToText);
    addItem(file, DataConst::MenuExportToExcel, actExportToExcel);
    file->addSeparator();
    addItem(file, DataConst::MenuClear, actClear);
    file->addSeparator();
    addItem(file, DataConst::MenuExit, actExit);

    QMenu *edit = ActionMainMenuBar1->addMenu(DataConst::MenuEdit);
    edit->setObjectName(QStringLiteral("mnuEdit"));
    addItem(edit, DataConst::MenuUndo, actUndo, actUndo->shortcut().toString(QKeySequence::NativeText));
    addItem(edit, DataConst::MenuRedo, actRedo, actRedo->shortcut().toString(QKeySequence::NativeText));

    QMenu *filter = ActionMainMenuBar1->addMenu(DataConst::MenuFilter);
    filter->setObjectName(QStringLiteral("mnuFilter"));
    addItem(filter, DataConst::MenuFilterInvalid, actFilterInvalid);
    addItem(filter, DataConst::MenuFilterDuplicate, actFilterDuplicate);
    addItem(filter, DataConst::MenuFilterMalformed, actFilterMalformed);
    addItem(filter, DataConst::MenuFilterDeadDomains, actFilterDeadDomains);
    QMenu *checkAddresses = filter->addMenu(DataConst::MenuCheckAddresses);
    checkAddresses->setObjectName(QStringLiteral("mnuCheckAddresses"));
    // The entry that opens the submenu is an action Qt makes itself. It does not pass through
    // addItem, so it gets its "mi" name by hand.
    checkAddresses->menuAction()->setObjectName(QStringLiteral("miCheckAddresses"));
    addItem(checkAddresses, DataConst::MenuFilterRoleAccounts, actFilterRoleAccounts);
    addItem(checkAddresses, DataConst::MenuFilterDisposableDomains, actFilterDisposableDomains);
    addItem(checkAddresses, DataConst::MenuFilterLookalikeDomains, actFilterLookalikeDomains);
    addItem(checkAddresses, DataConst::MenuFixDomainTypos, actFixDomainTypos);
    addItem(checkAddresses, DataConst::MenuFilterDuplicateMailboxes, actFilterDuplicateMailboxes);
    addItem(filter, DataConst::MenuExtractEmails, actExtractEmails);
    addItem(filter, DataConst::MenuDeleteEmails, actDeleteEmails);
    addItem(filter, DataConst::MenuDeleteListed, actDeleteListed);

    QMenu *help = ActionMainMenuBar1->addMenu(DataConst::MenuHelp);
    help->setObjectName(QStringLiteral("mnuHelp"));
    addItem(help, DataConst::MenuHomePage, actHomePage);
    addItem(help, DataConst::MenuAbout, actAbout);
}

void TFmMain::CreateToolBar()
{
    ActionToolBar1 = addToolBar(DataConst::ToolBarTitle);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ActionToolBar1->setIconSize(QSize(16, 16));
    ActionToolBar1->setFixedHeight(26);
    SetBarLook(ActionToolBar1);
    // This and the next lines keep the bar fixed in place and always shown: no dragging, no
    // floating, and no way to hide it through the toggle action.
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    ActionToolBar1->toggleViewAction()->setVisible(false);
    // A main window's default context menu offers to hide its tool bars, so it is switched off for
    // the window.
    setContextMenuPolicy(Qt::NoContextMenu);

    // The buttons from left to right; a row with a null command stands for a separator. Undo and
    // Redo have no button here.
    const struct
    {
        QAction *command;
        // Kept apart from the action's own text because some buttons have a different wording from
        // the command or its menu item.
        QString caption;
    } items[] = {
        {actImportFromText, DataConst::MenuImportFromText},
        {actImportFromExcel, DataConst::MenuImportFromExcel},
        {actImportFromCsv, DataConst::MenuImportFromCsv},
        {nullptr, nullptr},
        {actClear, DataConst::MenuClear},
        {nullptr, nullptr},
        {actDeleteEmails, DataConst::ToolDeleteEmails},
        {actDeleteListed, DataConst::ToolDeleteListed},
        {actFilterInvalid, DataConst::MenuFilterInvalid},
        {actFilterDuplicate, DataConst::ToolFilterDuplicate},
        {actFilterMalformed, DataConst::MenuFilterMalformed},
        {actFilterDeadDomains, DataConst::ToolFilterDeadDomains},
        {actExtractEmails, DataConst::ToolExtractEmails},
        {actFilterRoleAccounts, DataConst::MenuFilterRoleAccounts},
        {actFilterDisposableDomains, DataConst::MenuFilterDisposableDomains},
        {actFilterLookalikeDomains, DataConst::MenuFilterLookalikeDomains},
        {actFixDomainTypos, DataConst::MenuFixDomainTypos},
        {actFilterDuplicateMailboxes, DataConst::ActFilterDuplicateMailboxesCaption},
        {nullptr, nullptr},
        {actExportToText, DataConst::MenuExportToText},
        {actExportToExcel, DataConst::MenuExportToExcel},
        {nullptr, nullptr},
        {actHomePage, DataConst::MenuHomePage},
        {actAbout, DataConst::MenuAbout},
        {actExit, DataConst::MenuExit},
    };
    for (const auto &item : items) {
        if (!item.command) {
            ActionToolBar1->addSeparator();
            continue;
        }
        // Unlike the menu, the bar takes the command itself, so icon, tool tip and enabled state
        // follow without any forwarding.
        ActionToolBar1->addAction(item.command);
        // The item's own caption is kept with its button, not displayed.
        QWidget *button = ActionToolBar1->widgetForAction(item.command);
        // The button exists only once its action has been added to the bar. It is named like the
        // menu items, with another prefix: "actClear" gives "tbClear".
        button->setObjectName(QStringLiteral("tb") + item.command->objectName().mid(3));
        button->setProperty("itemCaption", item.caption);
    }
}

void TFmMain::CreatePage()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, DataConst::PageEmails);

    // The window owns the address list through a unique_ptr and keeps only a plain pointer to its
    // editor. As a member, the list is destroyed before the base class deletes the child widgets.
    FAddressList = std::make_unique<TAddressList>(TabSheet1);
    mmoEmails = FAddressList->Editor();
    mmoEmails->setObjectName(QStringLiteral("mmoEmails"));
    // The editor has no label of its own, so assistive tools are given the tab's title as its
    // name.
    mmoEmails->setAccessibleName(PageControl1->tabText(0));
    auto *layout = new QVBoxLayout(TabSheet1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mmoEmails);
    // Every change of the text, whether typed, imported or made by a command, reaches the count
    // through this signal, so the handlers here do not refresh it themselves.
    connect(mmoEmails, &TTextArea::Changed, this, Guarded(this, &TFmMain::mmoEmailsChange));
    connect(mmoEmails, &TTextArea::UndoStateChanged, this, &TFmMain::UpdateUndoCommands);

    setCentralWidget(PageControl1);
}

void TFmMain::CreateStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setFixedHeight(19);
    statusBar()->setSizeGripEnabled(true);
    StatusBar1Panel0 = new QLabel(statusBar());
    StatusBar1Panel0->setObjectName(QStringLiteral("StatusBar1Panel0"));
    StatusBar1Panel0->setMinimumWidth(50);
    // Added as a normal widget, not a permanent one, so a menu item's status tip covers the count
    // for as long as it is shown. The stretch of 1 gives the label the free width.
    statusBar()->addWidget(StatusBar1Panel0, 1);
}

// ---------------------------------------------------------------------------
// The address list's count

void TFmMain::mmoEmailsChange()
{
    UpdateEmailCount();
}

void TFmMain::UpdateEmailCount()
{
    // The number is asked from the address list each time rather than tracked here, so it cannot
    // drift from the text.
    StatusBar1Panel0->setText(DataConst::EmailCountFormat.arg(FAddressList->Count()));
}

void TFmMain::UpdateUndoCommands()
{
    // Setting the actions is enough: the menu items follow through enabledChanged.
    actUndo->setEnabled(mmoEmails->CanUndo());
    actRedo->setEnabled(mmoEmails->CanRedo());
}

// ---------------------------------------------------------------------------
// Window commands

void TFmMain::actUndoExecute()
{
    mmoEmails->Undo();
}

void TFmMain::actRedoExecute()
{
    mmoEmails->Redo();
}

void TFmMain::actExitExecute()
{
    // Goes through closeEvent, so Exit asks the same question as the window's close button.
    close();
}

void TFmMain::actClearExecute()
{
    // Any answer but Yes leaves the list untouched.
    if (Ask(this, DataConst::ConfirmClear) == QMessageBox::Yes)
        FAddressList->Clear();
}

bool TFmMain::FormCloseQuery()
{
    return Ask(this, DataConst::ConfirmClose) == QMessageBox::Yes;
}

void TFmMain::closeEvent(QCloseEvent *event)
{
    // The question comes before EndRuns, so answering No keeps the window open and lets a running
    // filter carry on.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // A run still under way ends with the program.
    EndRuns();
    event->accept();
}

void TFmMain::actHomePageExecute()
{
    // Opens the link in the desktop's default browser; the tool tip shows a separate constant,
    // HomePageAddress.
    QDesktopServices::openUrl(QUrl(DataConst::HomePageLink));
}

void TFmMain::actAboutExecute()
{
    // Made anew for each showing and deleted on return. Deleting it here is compatible with its
    // having a parent, since a QObject removes itself from its parent when destroyed.
    std::unique_ptr<TFmAbout> about(new TFmAbout(this));
    // The global pointer is set only while exec() is showing the dialog, and is cleared before the
    // dialog is deleted, so other code must expect null.
    FmAbout = about.get();
    about->exec();
    FmAbout = nullptr;
}
