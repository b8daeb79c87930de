// The stylesheet every saved page carries (in its head; an older page that
// lacks the head marker, in its body), so that it reads as
// the article does on the platform with none of the platform's files: a
// centred column, the platform's type and spacing, pictures, videos, code
// and tables kept inside the column, share posts laid out, the selected
// comments (see article/comments.h) in the platform's look, a dark scheme
// and a print form.
//
// It styles the platform's elements by their classes and ids and leaves the
// author's inline styles alone, but for what keeps the layout inside the
// column (widths, overflow) and what the platform's scripts would do (show
// the body, hide controls that only work in the app).
//
// A constant: it holds none of the texts the page rewrites replace
// ("user-select", "data-src", "&amp;"), so it survives them unchanged, and no
// address, so it fetches nothing.
#pragma once

#include <string>
#include <string_view>

namespace work {

inline constexpr std::string_view kReadingStyle =
    // The page: the platform's type on a plain ground.
    "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}"
    "body{margin:0;background:#fff;color:rgba(0,0,0,.9);line-height:1.6;letter-spacing:.034em;"
    "font-family:system-ui,-apple-system,BlinkMacSystemFont,\"Helvetica Neue\",\"PingFang SC\",\"Hiragino Sans GB\","
    "\"Microsoft YaHei UI\",\"Microsoft YaHei\",Arial,sans-serif}"
    // The column, for every form: articles old and new and both share posts.
    "#js_article{box-sizing:border-box;max-width:709px;margin:0 auto;padding:20px 16px 12px;position:relative}"
    ".rich_media_inner,.rich_media_area_primary,.rich_media_area_primary_inner,.rich_media_wrp,"
    ".rich_media_area_extra{max-width:100%;margin:0;padding:0;background:transparent}"
    // What the platform's scripts show or fill in, and what only works in its app.
    "#js_content,.rich_media_content,.rich_media_area_primary{visibility:visible!important;opacity:1!important}"
    ".top_banner,.wx_row_immersive_stream_wrap,.rich_media_tool,.rich_media_tool_area,#js_pc_qr_code,"
    "#js_network_msg_wrp,.stream_bottom_bar_wrp,#js_stream_bottom_bar,#js_article_bottom_bar,.wx_expand_article,"
    ".wx_stream_article_slide_tip_wrp,.weui-dialog__wrp,.weui-dialog,.weui-mask,.weui-toast,.weui-desktop-popover,"
    "#js_profile_card,#js_profile_qrcode,.profile_container,.reward_area,#js_tags_preview_toast,#js_temp_bottom_area,"
    ".js_img_placeholder,.wx_widget_placeholder,#js_analyze_btn,.profile_area_hide{display:none!important}"
    // Title and meta line.
    ".rich_media_title{font-size:22px;line-height:1.4;font-weight:400;margin:0 0 14px;overflow-wrap:break-word}"
    ".rich_media_meta_list{margin-bottom:22px;font-size:15px;line-height:20px;overflow-wrap:break-word}"
    ".rich_media_meta{display:inline-block;vertical-align:middle;margin:0 10px 10px 0;font-style:normal}"
    ".rich_media_meta_text{color:rgba(0,0,0,.3)}"
    ".rich_media_meta_nickname a,#js_name{color:#576b95;text-decoration:none}"
    ".icon_appmsg_tag{color:rgba(0,0,0,.3);background:rgba(0,0,0,.05);border-radius:2px;padding:0 4px;font-size:13px}"
    // The body: its type, and nothing of it wider than the column.
    ".rich_media_content{overflow:hidden;font-size:17px;text-align:justify;overflow-wrap:break-word;position:relative}"
    ".rich_media_content *{max-width:100%!important;box-sizing:border-box!important;overflow-wrap:break-word}"
    "img,video{max-width:100%!important;height:auto!important}"
    "svg,canvas,iframe,embed,object{max-width:100%!important}"
    "video,iframe{display:block;margin:0 auto}"
    "#js_content p{margin:0}"
    "#js_article pre{overflow-x:auto!important;white-space:pre;max-width:100%;font-size:14px;line-height:1.5}"
    "#js_article code{font-family:Menlo,Consolas,\"Liberation Mono\",monospace}"
    "#js_article table{max-width:100%!important;border-collapse:collapse;margin-bottom:10px}"
    "#js_article td,#js_article th{overflow-wrap:anywhere;word-break:normal;padding:5px 10px;border:1px solid #ddd}"
    "#js_article blockquote{margin:0;padding:4px 0 4px 10px;border-left:3px solid #dbdbdb;color:rgba(0,0,0,.55)}"
    // Share posts: their text, then their pictures one under another.
    ".share_content_page .rich_media_title{font-size:22px;margin-bottom:14px}"
    ".share_notice_inner,.tolvane_share_text{display:block;font-size:17px;line-height:1.6;white-space:normal;"
    "overflow-wrap:break-word;margin:0 0 16px}"
    "img.tolvane_share_picture{display:block;width:100%!important;max-width:100%!important;height:auto!important;margin:0 auto 12px;"
    "border-radius:4px}"
    // The selected comments, as the platform shows them.
    ".discuss_container{display:block!important;margin:40px 0 0;font-size:15px;line-height:1.5}"
    ".mod_title_context{margin:0 0 16px;display:flex;align-items:center;gap:12px;color:rgba(0,0,0,.5)}"
    ".mod_title_context::after{content:\"\";flex:1;border-top:1px solid rgba(0,0,0,.1)}"
    ".mod_title{font-weight:400;font-size:15px}"
    ".discuss_list{list-style:none;margin:0;padding:0}"
    ".discuss_item{position:relative;margin:0 0 20px;padding-left:40px;min-height:32px}"
    ".discuss_item_hd,.user_info,.nickname_wrp{display:flex;align-items:center;flex-wrap:wrap;gap:0 8px}"
    ".discuss_item img.avatar{position:absolute;left:0;top:0;width:32px!important;height:32px!important;"
    "border-radius:50%;object-fit:cover;background:#e1e1e1;color:transparent;font-size:0;overflow:hidden}"
    // An avatar that cannot load: a browser draws the pseudo-element only then, over its icon.
    ".discuss_item img.avatar::after{content:\"\";position:absolute;left:0;top:0;width:100%;height:100%;"
    "border-radius:50%;background:#e1e1e1}"
    ".discuss_item .nickname{font-weight:400;color:rgba(0,0,0,.5);font-size:14px}"
    ".discuss_top{color:#fa9d3b;border:1px solid currentColor;border-radius:2px;font-size:11px;line-height:14px;"
    "padding:0 3px}"
    ".discuss_extra{margin-left:auto;display:flex;gap:10px;color:rgba(0,0,0,.3);font-size:13px}"
    ".discuss_like::before{content:\"\\2661 \"}"
    ".discuss_message{margin-top:4px;color:rgba(0,0,0,.9);overflow-wrap:break-word;white-space:pre-line}"
    ".reply_result{margin:10px 0 0;padding:0 0 0 10px;border-left:2px solid rgba(0,0,0,.1)}"
    ".reply_result .nickname{font-size:13px}"
    ".reply_result .discuss_message{color:rgba(0,0,0,.6)}"
    // Dark scheme, as the platform's own.
    "@media (prefers-color-scheme:dark){"
    "body{background:#191919;color:rgba(255,255,255,.8)}"
    ".rich_media_meta_text,.icon_appmsg_tag,.discuss_extra{color:rgba(255,255,255,.4)}"
    ".rich_media_meta_nickname a,#js_name{color:#7d90a9}"
    ".discuss_item .nickname,.mod_title_context{color:rgba(255,255,255,.5)}"
    ".discuss_message{color:rgba(255,255,255,.8)}"
    ".reply_result .discuss_message{color:rgba(255,255,255,.6)}"
    ".mod_title_context::after,.reply_result{border-color:rgba(255,255,255,.15)}"
    ".discuss_item img.avatar,.discuss_item img.avatar::after{background:#3a3a3a}"
    "#js_article td,#js_article th{border-color:#444}}"
    // Print: the column over the page's width, nothing pinned, pictures kept whole on their page.
    "@media print{"
    "#js_article{max-width:none;padding:0}"
    "[style*=\"position:fixed\"],[style*=\"position: fixed\"],[style*=\"position:sticky\"],"
    "[style*=\"position: sticky\"]{position:static!important}"
    "img,video,svg,pre,blockquote,tr{break-inside:avoid}"
    "img{max-height:100vh}"
    "pre{white-space:pre-wrap!important}}";

// The stylesheet as the element a page carries.
inline std::string ReadingStyleElement() {
  return "<style id=\"tolvane_reading_style\">" + std::string(kReadingStyle) + "</style>";
}

}  // namespace work
