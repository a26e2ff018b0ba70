// The keys the chat tables must hold: a family prefix and the rest of each key, blank-separated.
// Kept apart from the tables, so that a key renamed or dropped in a table is caught.
export const CHAT_KEY_FAMILIES: ReadonlyArray<readonly [string, string]> = [
  ["chat.queue.", `
    idleOne idleMany locate locateLatest dismissIdle waiting busy elapsed justNow next deadline position
    verify verifyHelp held full senderLimit saved retry transfer moveScope moveOnce options fetchFailed
    previous more requeued transferred once loading missingIds none choose noMatch search sendTo scope
    sendOnce keep keepUntil cancel ask yes back working cancelled changed forbidden unsupported
    unverified refresh
  `],
  ["chat.progress.", "times lastTime elapsed error lastError last quiet expand recent collapse"],
  ["chat.codexIdle.", "title note minutes seconds unsent unsentNote more less expand collapse"],
  ["chat.openCodeWait.", "ms exited exitedNote queue queueNote reply replyNote"],
  ["chat.receipt.", "check refresh loading failed disconnected disconnectedHint got open"],
  ["chat.peer.", `
    title close more request result events elapsed instant minutes seconds minutesSeconds hoursMinutes
    hours reported showReports lessReports reportCount updated running noSteps count ahead id copyId
    manualCopy created arrived started submitted consumed latest finished replied completed queueExpired
    failed timeout canceled stale queued received delivered starting processing responding tool unknown
    read edit write delete move bash grep glob web plan subagent other error done
  `],
  ["chat.codexQueue.", "note"],
  ["chat.sender.", "title current return role department loading unavailable message noDepartment unknownDepartment"],
  ["chat.modelPicker.", `
    search close runtimeReadOnly nodeUnregistered loadingNode loadingNodeError searchLabel loading
    loadingSlow retry acpHint acpConfigured acpSave acpSaving acpSaved acpRestarting acpHotApplied
    acpNotSaved agySourceReported agySourceFallback agyModeHot agyModeRestart agyEmptyHint
    agyCustomToggle agyCustomUnlisted switching empty emptyHint catalogEmpty catalogSource
    appliedNoReadback acceptedUnconfirmed variantPendingTimeout variantLiveOnly variantRecheck
    variantPending variantAcceptedUnconfirmed variantApplied variantNeedsReselect.noVariant
    variantNeedsReselect.notInList variantNeedsReselect.unknown variantUnknownDetail failed
    switchUnsupported openModelSettings switchRestarting conflict noConfig effectiveModelUnknown
    modelA11y variantA11y variantTitle clearVariant variantNone peerCatalogSource variantUnknown
    currentMark codexSearch codexEmptyCatalog codexNoMatch codexEffortTitle codexEffortLabel
    codexHotApplied codexRestartApplied codexSourceReported codexSourceWaiting codexModeHot
    codexModeRestart grokSearch grokEmptyCatalog grokNoMatch grokEffortTitle grokEffortSelected
    grokEffortLabel grokSourceReported grokSourceCached grokModeHot grokModeRestart grokHotApplied
    grokRestartApplied grokUnconfirmed grokRefreshStatus
  `],
  ["chat.slash.", "skillNote commands skills empty loading unsupported failed"],
  ["chat.persist.", `
    title short help exit restartExit only effort alternative next restart notApplied pending
    unconfirmed incompatible
  `],
  ["chat.file.", `
    saveHint harmonyHint harmonyOpen browserHint browserHandedOff reveal preview previewClose
    previewSource previewRendered previewFailed previewBinary previewTooLarge previewTruncated saveAs
    revealFailed nativeHint downloadedHint localHint localDirectHint localOpen localOnlyRemote
    localOpenFailed localOpenBlocked localImageOpen localImageMissing openInSystem
  `],
  ["chat.audio.", "play pause loading tapToPlay playbackFailed saveShare download speed seek"],
  ["chat.", `
    me voiceUnavailable forwardUncertain checkDestination downloadOriginal downloadVideo uploadQueued
    fileKindSuffix uploading uploadProgress uploadFailed attachmentFailed btwQuestion btwUpload draftTag
    draftKept processing cannotOpen pickerNeedsRestart back info infoHint search searchInput newer older
    closeSearch cancel historyFailed retry retryWholeMessage searchOlder notFound scrollUp swipeUp
    locate locateChat select quote proactive lateReply sending sendingRetry notDelivered
    notDeliveredNoRetry delivered exitSelection selectMessages copied original tooLarge tooLargeMb
    videoTag videoOversizeTitle videoOversizeNotice oversizeNotice addMore copy expand closeExpand
    copyAll forwardTo noRepeat clearUncertain clearHint clearOnly clearNoResend searchAgent tabAll
    tabUnread tabWorking tabLocal localEmpty localEmptyHint workingEmpty workingSearchEmpty
    workingEmptyHint tabsLabel unreadEmpty unreadEmptyHint showAll noAgent resize quoting cancelQuote
    addFile cancelPriority setPriority priority send moreSend drop more historyStart loadingHistory
    focusNotFound noMatchesCount collapsePlus openPlus fullEditor closeFullEditor closeInfo nodeInfo
    recalled newMessages latest statusWorking loadStalledRetry statusOffline statusOnline
    messagePlaceholder shortcutMod shortcutEnter previewName removeName uploadError maxImages
    forwardCount forwardPartial forwardPartialUncertain searchHint searchLimit restoredTextOnly
    imagesLostTitle imagesLostBody deleteUnsent forwardReplySameChat forkLoading forkAdoptHint
  `],
  ["chat.fileStatus.", "queued uploading uploaded waitingSend sendFailed ready downloading saved error"],
  ["chat.failReason.", "aliasNotFound notGranted network attachment timeout targetUnresponsive targetNotRunning unauthorized"],
  ["voice.", `
    input unconfigured tapHint setupHint cancelRecording doneRecording done hold holdHint holdInsertHint
    switchVoice switchKeyboard transcribing speak textGlyph setup setupPrefix settingsLink
    setupMainWindow draft draftHint clearDraft releaseCancel releaseDraft preparing recordingDesktop
    releaseText holdSendHint holdTextHint transcribingSend holdSpaced slideCancel releaseHint tooShort
    releaseKeys pressKeys
  `],
  ["chat.info.", `
    department searchFiles agyLogin agyUnreported agyUpdating agyUpgrade agySwitch
    agyLoginState.logged_in agyLoginState.needs_login agyLoginState.unknown codexLogin codexModelSource
    codexSourceNote codexReturnOfficial codexReturnOfficialResetA11y codexSwitching
    codexLoginState.logged_in codexLoginState.expired codexLoginState.needs_login
    codexLoginState.unknown grokLogin grokLoginState.logged_in grokLoginState.expired
    grokLoginState.needs_login grokLoginState.unknown search btw pin mute windowPin group.actions
    group.preferences group.node section:model section:secrets section:rules section:skills
    section:files section:tasks section:schedules section:logs section:permissions fork
    loginBanner.codexLogin.expired loginBanner.codexLogin.needs_login loginBanner.grokLogin.expired
    loginBanner.grokLogin.needs_login loginBanner.action
  `],
  ["agy.login.", `
    current open switchOpen title switchTitle target hint switchHint openUrl code codePlaceholder cancel
    submit switchSubmit retry privacy paste clear loading verifying success confirmed finish upgrade
    upgradeHint unavailable unavailableHint terminal terminalHint copyCommand copyHelp copied copyFailed
    expired invalid denied busy tryAgain offline timeout startFailed submitFailed openFailed pasteFailed
  `],
  ["chat.codexBanner.", "expired needsLogin relogin login a11yExpired a11yNeedsLogin"],
  ["chat.grokBanner.", "expired needsLogin relogin login a11yExpired a11yNeedsLogin"],
  ["grok.quota.", `
    title togglePanel headerA11y remainingPct weeklyShort monthlyShort weeklyRemainingPct
    monthlyRemainingPct exhausted balancePair balanceOnly
  `],
  ["agy.quota.", `
    title activeGroup window.weekly window.5h window.5hShort toggleGroup togglePanel resetsAt notStarted
    statusNeedsLogin statusLoginAction statusUnavailable needsLogin openLogin relogin switchAccount
    unavailable emptyBuckets
  `],
  ["token.usage.", "title togglePanel total unit input output cacheRead cost emptyWindow windowUnavailable"],
  ["chat.menu.", "copySelection copy selectText quote forward multiSelect expand recall delete"],
  ["chat.select.", "copy selectAll forward quote multiSelect selectText expand recall delete exit text"],
  ["chat.recalled.", "reedit"],
  ["chat.recall.", "alreadyTerminal unsupported failed"],
  ["chat.selection.", "forward delete"],
  ["chat.plus.", "album file btw camera call"],
  ["chat.plusHint.", "album file btw camera call"],
  ["chat.call.", "entry busy notice connecting listening speaking muted mute unmute close end"],
  ["chat.mention.", "agents online offline empty loading failed retry keyHint"],
  ["chat.daemon.", "notice managed"],
  ["chat.interrupt.", `
    button a11y idleHint stopping retryShort unsupportedShort sending waiting interrupted unconfirmed
    failed unsupported
  `],
  ["chat.steer.", "action actionHint interrupting waitingExit interrupted unconfirmed failed unsupported"],
  ["chat.inject.", "action actionHint waiting delivered deliveredExcerpt missed failed unconfirmed attachments"],
  ["chat.longMsg.", "expand collapse approxK exactChars"],
  ["chat.waiting.", `
    delivered openCodeQueued openCodeAwaitingTitle openCodeSubmittedTitle openCodeAwaiting
    openCodeSubmitted openCodeConfirm queued starting startingGeneric thinking slowHint subtitleQueued
    subtitleStarting subtitleStartingGeneric
  `],
  ["chat.search.", `
    tab.messages tab.files tab.media tab.links placeholder.files placeholder.media placeholder.links
    clear filter.type filter.sender filter.time filter.all filter.reset fileType.all fileType.ppt
    fileType.doc fileType.pdf fileType.xls fileType.code sender.all sender.me sender.other time.all
    time.7d time.30d empty.files empty.filesFiltered empty.media empty.mediaFiltered empty.links
    empty.linksFiltered loadOlder loadingOlder openFile openLink videoTag
  `],
  ["token.context.", `
    button headerPrefix headerCompact details popoverTitle title noReading noReadingLine
    unsupportedShort emptyAll loading loadFailed retry usedPct tokensOfLimit nodeUsage period24h
    period7d periodGroup totalTokens cacheExcluded close
  `],
  ["token.viz.", `
    tab24h tab30d tick24hAgo tick12hAgo tickNow tick7dAgo tickToday peak activeDays less more total
    input output cache
  `],
  ["opencodeV2.provider.", "openFromPalette"],
  ["chat.providerError.", `
    action openGlobal openNode auth_invalid.title auth_invalid.hint key_missing.title key_missing.hint
    grokQuota.title quota_exceeded.title quota_exceeded.hint rate_limit.title rate_limit.hint
    provider_unavailable.title provider_unavailable.hint
  `],
  ["annotator.", "editImage editShort cancel done undo redo clear cropHint cropReset exportFailed"],
  ["annotator.tool.", "pen arrow rect ellipse mosaic crop"],
  ["annotator.size.", "thin medium thick"],
  ["annotator.color.", "red amber green blue white"],
  ["codex.quota.", `
    title togglePanel headerPrefix headerA11y window.5h window.5hShort window.weekly window.weeklyShort
    remainingPct exhausted creditsLabel creditsUnlimited creditsBalance resetInHoursMins resetInHours
    resetInMins resetAtDate
  `],
];

export const CHAT_ONLY_ME_KEYS: readonly string[] = [
  "chat.myTasks.label",
  "chat.myTasks.running",
  "chat.myTasks.waiting",
  "chat.myTasks.queued",
  "chat.myTasks.held",
  "chat.myTasks.stale",
  "chat.myTasks.done",
  "chat.myTasks.failed",
  "chat.myTasks.cancelled",
  "chat.myTasks.transferred",
  "chat.myTasks.requeued",
  "chat.myTasks.more",
  "chat.myTasks.less",
  "chat.myTasks.locate",
  "chat.myTasks.idle",
  "chat.myTasks.empty",
  "chat.myTasks.loading",
  "chat.myTasks.partial",
  "chat.myTasks.retry",
  "chat.myTasks.copy",
  "chat.myTasks.session",
  "chat.myTasks.copied",
  "chat.myTasks.failedCopy",
  "chat.myTasks.noSession",
  "chat.myTasks.unknown",
  "chat.myTasks.untitled",
  "chat.onlyMe.label",
  "chat.onlyMe.short",
  "chat.onlyMe.a11yOn",
  "chat.onlyMe.a11yOff",
  "chat.onlyMe.hintOn",
  "chat.onlyMe.hintOff",
  "chat.onlyMe.emptyTitle",
  "chat.onlyMe.emptyBody",
  "chat.onlyMe.showAll",
];
