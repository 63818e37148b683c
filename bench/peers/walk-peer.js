#!/usr/bin/env node
// The crawler the window's walk is measured against: what a technical user would
// write with a headless browser. One browser context, TABS reused tabs, each page
// loaded with goto until 'load', no fixed waits. List pages load one at a time on
// the first tab; the item pages a list page adds are spread over all tabs, and
// their lines are written in the walk's order, so that the file equals the one
// the program writes byte for byte.
//
//   node walk-peer.js --base http://127.0.0.1:PORT --out FILE [--tabs N] [--block 1]
//        [--user shop] [--password secret] [--browser /usr/bin/chromium]
//
// With --block 1 it blocks what crawlers tuned for speed usually block: pictures,
// fonts, style sheets and media (through request routing, which also turns off
// the browser's HTTP cache).
//
// Prints one JSON line: {"items": n, "seconds": s}, the time from the first list
// page being read to the last line written (sign-in and start-up excluded).

'use strict';

const fs = require('fs');
const { chromium } = require('playwright-core');

const FIELDS = [
    'mng_number', 'item_number', 'item_name', 'catch_copy', 'mobile_catch_copy',
    'price', 'dual_price_id', 'regular_price_type', 'regular_price', 'tax_flag',
    'postage_flag', 'soryo_kbn1', 'soryo_kbn2', 'postage', 'daibiki_flag',
    'noshi_flag', 'sell_flag', 'release_date_year', 'release_date_month',
    'release_date_day', 'panf_flag', 'ask_flag', 'stock_notify_flag',
    'sale_stime_year', 'sale_stime_month', 'sale_stime_day', 'sale_stime_hour',
    'sale_stime_min', 'sale_etime_year', 'sale_etime_month', 'sale_etime_day',
    'sale_etime_hour', 'sale_etime_min', 'units_type', 'units', 'inventory_type',
    'inventory', 'nokori', 'restore_inventory_flag', 'backorder_flag',
    'normal_delvdate_id', 'catalog_caption', 'mobile_caption', 'smart_caption',
    'display_caption', 'image_url1', 'image_alt1', 'image_url2', 'image_alt2',
    'image_url3', 'image_alt3', 'image_search_url', 'movie_url', 'genre_id',
    'tag_id', 'rcatalogid_type', 'rcatalog_id', 'catalogId_exemption_reason',
    'plural_item_page', 'category_1', 'category_2', 'category_3', 'category_4',
    'category_5', 'item_weight', 'limited_flag', 'limited_passwd', 'depot_flag',
    'ha_name', 'va_name', 'inventory_disp_type', 'inventory_disp',
];
const ITEM_FORM = 'regist_newitem';
const LIST_LINK = /<span class="?select"?><a href="([^"]+)">/giu;
const ITEM_LINK = /<a href="([^"]+)">\u5909\u66f4<\/a>/giu;

function parseArguments(argv) {
    const options = { tabs: 1, block: '0', user: 'shop', password: 'secret', browser: '/usr/bin/chromium' };
    for (let i = 0; i < argv.length; i += 2) {
        const key = argv[i].replace(/^--/, '');
        if (!(key in options) && key !== 'base' && key !== 'out' || i + 1 >= argv.length)
            throw new Error(`Unknown or incomplete option "${argv[i]}".`);
        options[key] = argv[i + 1];
    }
    options.tabs = Number(options.tabs);
    options.block = options.block === '1';
    if (!options.base || !options.out || !(options.tabs >= 1))
        throw new Error('Usage: walk-peer.js --base URL --out FILE [--tabs N] [--block 1] [--user U] '
                        + '[--password P] [--browser PATH]');
    return options;
}

// The user's collation locale as the program picks it: LC_ALL, LC_COLLATE, LANG;
// "ja_JP.UTF-8" -> "ja-JP"; C and POSIX -> the root order.
function collationLocale() {
    for (const name of ['LC_ALL', 'LC_COLLATE', 'LANG']) {
        let value = process.env[name];
        if (!value)
            continue;
        value = value.split(/[.@]/)[0];
        return value === 'C' || value === 'POSIX' || value === '' ? 'und' : value.replace(/_/g, '-');
    }
    return 'und';
}

// Addresses compared as the program compares them: letter case folded, equal
// only when the folded texts are, else the locale's order, else code units.
const collator = new Intl.Collator(collationLocale(), { sensitivity: 'variant', usage: 'sort' });
function fold(url) {
    return url.toLowerCase();
}
function compareURLs(a, b) {
    const fa = fold(a);
    const fb = fold(b);
    if (fa === fb)
        return 0;
    return collator.compare(fa, fb) || (fa < fb ? -1 : 1);
}

// Waiting and finished addresses; an address already in either is not added again.
class URLList {
    constructor() {
        this.waiting = [];
        this.known = new Set();
    }
    add(urls) {
        for (const url of urls) {
            if (this.known.has(fold(url)))
                continue;
            this.known.add(fold(url));
            this.waiting.push(url);
        }
        this.waiting.sort(compareURLs);
    }
    takeFirst() {
        return this.waiting.shift();
    }
}

function cleanLink(link) {
    let begin = 0;
    let end = link.length;
    while (begin < end && link.charCodeAt(begin) <= 0x20)
        ++begin;
    while (end > begin && link.charCodeAt(end - 1) <= 0x20)
        --end;
    return link.slice(begin, end).replace(/&amp;/gi, '&');
}

// Links the browser did not write out (in a comment, say) are still relative:
// resolved against the page's base address as a live anchor would be.
function resolveLink(link, base) {
    if (/^[a-z][a-z0-9+.-]*:/i.test(link))
        return link;
    try {
        return new URL(link, base).href;
    } catch {
        return link;
    }
}

function captures(pattern, { html, base }) {
    return Array.from(html.matchAll(pattern), m => resolveLink(cleanLink(m[1]), base));
}

// Runs in the page: the root element's markup with every anchor's link written
// as the address a click would load, and the page's base address.
function pageMarkup() {
    const root = document.documentElement;
    const copy = root.cloneNode(true);
    const live = root.getElementsByTagName('a');
    const copied = copy.getElementsByTagName('a');
    for (let i = 0; i < live.length && i < copied.length; ++i) {
        if (live[i].getAttribute('href') !== null)
            copied[i].setAttribute('href', live[i].href);
    }
    return { html: copy.outerHTML, base: document.baseURI };
}

// Runs in the page: the item form's fields as the program reads them, or null
// when the page has no such form.
function readItem([formName, names]) {
    const form = Array.from(document.forms).find(
        f => f.getAttribute('name') === formName || f.id === formName);
    if (!form)
        return null;
    const elements = Array.from(form.elements);
    const isControl = e => e.tagName === 'INPUT' || e.tagName === 'SELECT' || e.tagName === 'TEXTAREA';
    return names.map(name => {
        const named = elements.filter(e => e.getAttribute('name') === name || (e.id && e.id === name));
        const element = named.find(isControl) || named[0];
        if (!element)
            return '';
        if (element.tagName === 'INPUT') {
            if (element.type === 'radio') {
                const checked = named.find(e => e.tagName === 'INPUT' && e.checked);
                return checked ? checked.value : '';
            }
            if (element.type === 'checkbox')
                return element.checked ? element.value : '';
            return element.value;
        }
        if (element.tagName === 'SELECT')
            return element.value;
        if (element.tagName === 'TEXTAREA')
            return element.value.replace(/\r\n|\r|\n/g, '\r\n');
        return '';
    });
}

function csvValue(text) {
    for (let i = 0; i < text.length; ++i) {
        const unit = text.charCodeAt(i);
        if ((unit >= 0x01 && unit <= 0x20) || unit === 0x22 || unit === 0x2c)
            return '"' + text.replace(/"/g, '""') + '"';
    }
    return text;
}

function csvLine(values) {
    return values.map(csvValue).join(',') + '\r\n';
}

async function signIn(page, options) {
    await page.goto(options.base + '/login', { waitUntil: 'load' });
    await page.fill('input[name=login_id]', options.user);
    await page.fill('input[name=passwd]', options.password);
    await Promise.all([
        page.waitForURL(url => url.pathname.toLowerCase() === '/rms/item/list', { waitUntil: 'load' }),
        page.click('[name=submit]'),
    ]);
    return page.url();
}

// Loads the item pages over the tabs, each tab taking the next address when it is
// free, and appends their lines in the order of AURLs as soon as they are ready.
async function readItems(tabs, urls, out) {
    const lines = new Array(urls.length);
    let next = 0;
    let written = 0;
    const flush = () => {
        let chunk = '';
        while (written < urls.length && lines[written] !== undefined)
            chunk += lines[written++];
        if (chunk)
            fs.appendFileSync(out, chunk, 'utf8');
    };
    await Promise.all(tabs.map(async tab => {
        while (next < urls.length) {
            const index = next++;
            await tab.goto(urls[index], { waitUntil: 'load' });
            const values = await tab.evaluate(readItem, [ITEM_FORM, FIELDS]);
            if (!values)
                throw new Error(`No item can be read from the page "${urls[index]}": it has no form "${ITEM_FORM}".`);
            lines[index] = csvLine(values);
            flush();
        }
    }));
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    // launch() gives the browser a fresh user-data folder of its own and removes it at close.
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync'];
    if (process.getuid && process.getuid() === 0)
        args.push('--no-sandbox');
    const browser = await chromium.launch({ executablePath: options.browser, headless: true, args });
    try {
        const context = await browser.newContext();
        if (options.block) {
            const blocked = new Set(['image', 'font', 'stylesheet', 'media']);
            await context.route('**/*', route =>
                blocked.has(route.request().resourceType()) ? route.abort() : route.continue());
        }
        const tabs = [];
        for (let i = 0; i < options.tabs; ++i)
            tabs.push(await context.newPage());
        const listTab = tabs[0];
        const first = await signIn(listTab, options);

        fs.writeFileSync(options.out, '\ufeff' + csvLine(FIELDS), 'utf8');
        const lists = new URLList();
        const items = new URLList();
        lists.add([first]);
        let count = 0;
        const started = process.hrtime.bigint();
        for (;;) {
            lists.takeFirst();
            const markup = await listTab.evaluate(pageMarkup);
            lists.add(captures(LIST_LINK, markup));
            items.add(captures(ITEM_LINK, markup));
            const batch = items.waiting.splice(0);
            await readItems(tabs, batch, options.out);
            count += batch.length;
            if (lists.waiting.length === 0)
                break;
            await listTab.goto(lists.waiting[0], { waitUntil: 'load' });
        }
        const seconds = Number(process.hrtime.bigint() - started) / 1e9;
        process.stdout.write(JSON.stringify({ items: count, seconds }) + '\n');
    } finally {
        await browser.close();
    }
}

main().catch(error => {
    process.stderr.write(`walk-peer: ${error.message}\n`);
    process.exit(1);
});
