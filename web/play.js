// The page around the browser build of Tessary: sizes the canvas to the window, keeps the per-user
// folders (hiscores.dat, smash.log, replays/; settings.ini) in IndexedDB, starts the game, or on
// /watch/ID fetches that game's replay and watches it. F11 or the button asks for full screen.
'use strict';
(function () {
    const canvas = document.getElementById('screen');
    const status = document.getElementById('status');
    const small = document.getElementById('small');
    const row = document.getElementById('row');
    const bar = document.getElementById('bar');
    const script = document.currentScript;
    // The game's per-user folders (its data, its settings), kept in IndexedDB.
    const userfolders = ['/home/web_user/.local/share/tessary', '/home/web_user/.config/tessary'];
    const minwidth = 640, minheight = 480;

    // The game lays itself out once for the window it starts in; afterwards the canvas is scaled to
    // fit the window (or the screen), keeping its shape.
    function fit() {
        const scale = Math.min(innerWidth / canvas.width, innerHeight / canvas.height);
        const w = Math.floor(canvas.width * scale), h = Math.floor(canvas.height * scale);
        canvas.style.width = w + 'px';
        canvas.style.height = h + 'px';
        canvas.style.left = Math.floor((innerWidth - w) / 2) + 'px';
        canvas.style.top = Math.floor((innerHeight - h) / 2) + 'px';
        small.hidden = !tooSmall();
    }
    function tooSmall() {
        return !document.fullscreenElement && (innerWidth < minwidth || innerHeight < minheight);
    }
    addEventListener('resize', fit);

    function fullscreen() {
        if (document.fullscreenElement)
            document.exitFullscreen();
        else
            document.documentElement.requestFullscreen().catch(() => {});
        canvas.focus();
    }
    document.getElementById('fullscreen').addEventListener('click', fullscreen);
    addEventListener('keydown', event => {
        if (event.code === 'F11') {
            event.preventDefault();
            fullscreen();
        }
    });

    // Figures for the tests and the curious: the work of each frame (from the browser handing the
    // game its frame to the picture being on the canvas), the last 600 frames in milliseconds.
    const figures = {frames: [], firstFrame: 0, started: 0};
    window.tessaryFigures = figures;
    let frameStart = 0;

    // The per-user folders go to IndexedDB once a second (only what changed is written), and when
    // the page is hidden or left.
    let syncing = false, synced = 0;
    function persist(module) {
        if (syncing)
            return;
        syncing = true;
        module.FS.syncfs(false, () => {
            syncing = false;
            window.tessarySynced = ++synced;
        });
    }

    function start(extra) {
        // The window's size, in the bounds the game takes.
        const width = Math.max(minwidth, Math.min(innerWidth, 16384));
        const height = Math.max(minheight, Math.min(innerHeight, 16384));
        const settings = {
            canvas: canvas,
            print: text => console.log(text),
            printErr: text => console.warn(text),
            locateFile: name => name === 'tessary.wasm' ? script.dataset.wasm : name,
            onCanvasSize: fit,
            onPresent() {
                const now = performance.now();
                if (!figures.firstFrame)
                    figures.firstFrame = now;
                if (frameStart) {
                    figures.frames.push(now - frameStart);
                    if (figures.frames.length > 600)
                        figures.frames.shift();
                }
            },
            onFrame() { frameStart = performance.now(); },
            onMessageBox(caption, text) {
                status.textContent = caption + ': ' + text;
                bar.classList.add('show');
            },
            onExit() {
                persist(window.tessary);
                bar.classList.add('show');
                status.textContent = 'Tessary has ended. ';
                const again = document.createElement('a');
                again.href = location.pathname;
                again.textContent = 'Again';
                status.appendChild(again);
                window.tessaryEnded = true;
            },
            preRun: [module => {
                const FS = module.FS;
                for (const folder of userfolders) {
                    FS.mkdirTree(folder);
                    FS.mount(module.IDBFS, {}, folder);
                }
                module.addRunDependency('userfolder');
                FS.syncfs(true, error => {
                    if (error)
                        console.warn('the saved files could not be read: ' + error);
                    module.removeRunDependency('userfolder');
                });
                // The program's own place, where an installed game finds its data files.
                FS.mkdirTree('/proc/self');
                FS.symlink('/tessary/bin/tessary', '/proc/self/exe');
                if (extra.file)
                    FS.writeFile(extra.file.path, extra.file.bytes);
            }],
        };
        Tessary(settings).then(module => {
            window.tessary = module;
            status.textContent = extra.watching ? 'Watching a replay: Space is four times faster, Escape ends it' : 'Playing';
            setInterval(() => persist(module), 1000);
            addEventListener('pagehide', () => persist(module));
            document.addEventListener('visibilitychange', () => document.hidden && persist(module));
            canvas.focus();
            module.callMain(['--window=' + width + 'x' + height].concat(extra.args || []));
        });
    }

    fit();
    figures.started = performance.now();
    if (tooSmall()) {
        status.textContent = 'The window is too small.';
        bar.classList.add('show');
        return;
    }
    const watch = /^\/watch\/(\d+)$/.exec(location.pathname);
    if (!watch) {
        start({});
        return;
    }
    // A verified game from the board: its replay, named the way the game keeps replays so that the
    // caption shows its score and date.
    fetch('/api/replays/' + watch[1]).then(answer => {
        if (!answer.ok)
            throw new Error('no replay');
        return answer.arrayBuffer();
    }).then(bytes => {
        const score = row ? row.dataset.score : '0', smash = row ? row.dataset.smash : '0';
        const date = (row ? row.dataset.date : '').replace(' ', '_').replace(/[^A-Za-z0-9_]/g, '-');
        const path = '/tmp/' + score + '-' + smash + '-00000000-' + date + '.replay';
        start({watching: true, file: {path: path, bytes: new Uint8Array(bytes)}, args: ['--replay=' + path]});
    }).catch(() => {
        status.textContent = 'This game has no replay to watch.';
        bar.classList.add('show');
    });
})();
